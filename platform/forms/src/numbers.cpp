/*
 * Converts doubles to the forms types Integer, Long and Single, and reads numbers from text
 * through the platform's lenient parser. A value that cannot be represented raises an overflow
 * RuntimeError. The two integer conversions share one helper, which rounds half to even and then
 * checks the target range.
 */
#include "velmarin/forms/numbers.h"

#include <cmath>
#include <limits>
#include <string>

#include "velmarin/forms/errors.h"
#include "velmarin/platform/lenient_number.h"

namespace velmarin::forms {

namespace {

[[noreturn]] void overflow(const char* what) {
    throw RuntimeError(ErrorNumber::overflow, std::string("Overflow: ") + what);
}

// The nearest integer to value, ties to the even one, within [low, high].
double round_half_even(double value, double low, double high, const char* what) {
    // NaN has no nearest integer, so it is reported as overflow. Infinities are caught later by
    // the range check.
    if (std::isnan(value)) overflow(what);
    double rounded = std::floor(value);
    const double fraction = value - rounded;
    // Example: 2.5 floors to 2, which is even, so the result stays 2. 3.5 floors to 3, which is
    // odd, so it becomes 4. -2.5 floors to -3, which is odd, so it becomes -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0)) rounded += 1;
    // The range is checked after rounding, so 32767.4 fits Integer while 32767.5 rounds to 32768
    // and overflows.
    if (rounded < low || rounded > high) overflow(what);
    return rounded;
}

}  // namespace

double Val(std::string_view text) {
    return platform::read_number_leniently(text);
}

Integer CInt(double value) {
    return static_cast<Integer>(round_half_even(value, std::numeric_limits<Integer>::min(),
                                                std::numeric_limits<Integer>::max(),
                                                "value outside the 16-bit integer range"));
}

Long CLng(double value) {
    return static_cast<Long>(round_half_even(value, std::numeric_limits<Long>::min(),
                                             std::numeric_limits<Long>::max(),
                                             "value outside the 32-bit integer range"));
}

Single CSng(double value) {
    // Beyond the largest single plus half its last step, rounding gives infinity.
    const double limit =
        static_cast<double>(std::numeric_limits<float>::max()) + std::ldexp(1.0, 103);
    // Infinities and NaN are not checked and go straight to the cast. Only a finite value too
    // large for float raises overflow.
    if (std::isfinite(value) && std::fabs(value) >= limit)
        overflow("value outside the single-precision range");
    return static_cast<Single>(value);
}

}  // namespace velmarin::forms
