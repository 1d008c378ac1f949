// Number reading on any text: Val gives a finite number or an overflow
// error, and CInt, CLng and CSng give the nearest value of their type (ties
// to even for the integers) or an overflow error exactly when there is none.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "velmarin/forms/errors.h"
#include "velmarin/forms/numbers.h"

namespace {

using velmarin::fuzz::require;

namespace forms = velmarin::forms;

// Runs a conversion; false when it raised an overflow, which is the only
// error it may raise.
template <class Convert>
bool converts(Convert&& convert) {
    try {
        convert();
        return true;
    } catch (const forms::RuntimeError& error) {
        require(error.number() == forms::ErrorNumber::overflow, "an error other than overflow");
        return false;
    }
}

// The nearest integer, an even one on a tie, and in [low, high) after the
// rounding's half step.
void check_rounded(double value, double rounded, double low, double high, bool converted) {
    const bool in_range = value >= low - 0.5 && value < high + 0.5;
    require(converted == in_range, "an overflow where the value fits, or none where it does not");
    if (!converted) return;
    const double distance = std::fabs(rounded - value);
    require(distance <= 0.5, "not the nearest integer");
    if (distance == 0.5) require(std::fmod(rounded, 2.0) == 0, "a tie not to the even one");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    double value = 0;
    if (!converts([&] { value = forms::Val(text); })) return 0;
    require(std::isfinite(value), "Val gave a number that is not finite");

    forms::Integer integer = 0;
    const bool integer_converted = converts([&] { integer = forms::CInt(value); });
    check_rounded(value, integer, -32768.0, 32767.0, integer_converted);
    forms::Long long_integer = 0;
    const bool long_converted = converts([&] { long_integer = forms::CLng(value); });
    check_rounded(value, long_integer, -2147483648.0, 2147483647.0, long_converted);

    forms::Single single = 0;
    if (converts([&] { single = forms::CSng(value); })) {
        require(std::isfinite(single), "CSng gave a value that is not finite");
        require(static_cast<double>(single) == static_cast<double>(static_cast<float>(value)),
                "CSng is not the nearest single");
    } else {
        require(std::fabs(value) > FLT_MAX, "CSng overflowed for a value in range");
    }
    return 0;
}
