#include "velmarin/platform/lenient_number.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "velmarin/platform/error.h"

namespace velmarin::platform {

namespace {

[[noreturn]] void overflow(const char* what) {
    throw RuntimeError(ErrorNumber::overflow, std::string("Overflow: ") + what);
}

bool is_skipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The characters of the text that reading looks at, blanks removed.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) { skip(); }
    bool done() const { return position_ >= text_.size(); }
    char peek() const { return done() ? '\0' : text_[position_]; }
    void next() {
        ++position_;
        skip();
    }

  private:
    void skip() {
        while (!done() && is_skipped(text_[position_])) ++position_;
    }
    std::string_view text_;
    std::size_t position_ = 0;
};

int digit_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// "&H..." or "&O..." after the "&": a 32-bit pattern in base 16 or 8.
double read_radix(Reader& reader) {
    const char kind = reader.peek();
    const unsigned base = (kind == 'H' || kind == 'h') ? 16 : (kind == 'O' || kind == 'o') ? 8 : 0;
    if (base == 0) return 0;
    reader.next();
    std::uint64_t value = 0;
    while (!reader.done() && static_cast<unsigned>(digit_value(reader.peek())) < base) {
        value = value * base + static_cast<unsigned>(digit_value(reader.peek()));
        if (value > 0xFFFFFFFFu) overflow("number too large for 32 bits");
        reader.next();
    }
    return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

double read_decimal(Reader& reader) {
    // The number is copied into a plain form that from_chars reads:
    // digits, an optional point and fraction, "e" and a bounded exponent.
    std::string plain;
    bool negative = false;
    if (reader.peek() == '+' || reader.peek() == '-') {
        negative = reader.peek() == '-';
        reader.next();
    }
    bool any_digit = false;
    long long leading_digits = 0;     // integer digits after leading zeros
    long long zeros_after_point = 0;  // fraction zeros before the first other digit
    bool seen_nonzero = false;
    while (is_digit(reader.peek())) {
        seen_nonzero = seen_nonzero || reader.peek() != '0';
        if (seen_nonzero) ++leading_digits;
        plain += reader.peek();
        any_digit = true;
        reader.next();
    }
    if (reader.peek() == '.') {
        plain += '.';
        reader.next();
        while (is_digit(reader.peek())) {
            if (!seen_nonzero && reader.peek() == '0') ++zeros_after_point;
            seen_nonzero = seen_nonzero || reader.peek() != '0';
            plain += reader.peek();
            any_digit = true;
            reader.next();
        }
    }
    if (!any_digit) return 0;

    long long exponent = 0;
    const char marker = reader.peek();
    if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
        reader.next();
        bool exponent_negative = false;
        if (reader.peek() == '+' || reader.peek() == '-') {
            exponent_negative = reader.peek() == '-';
            reader.next();
        }
        // Beyond this bound every value has overflowed or become 0 anyway.
        constexpr long long kExponentBound = 100000;
        while (is_digit(reader.peek())) {
            exponent = std::min(exponent * 10 + (reader.peek() - '0'), kExponentBound);
            reader.next();
        }
        if (exponent_negative) exponent = -exponent;
    }
    plain += 'e';
    plain += std::to_string(exponent);

    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // The decimal magnitude tells an overflow from a value too small to hold.
        const long long magnitude =
            (leading_digits > 0 ? leading_digits : -zeros_after_point) + exponent;
        if (magnitude > 0) overflow("number too large");
        return 0;
    }
    if (value == 0) return 0;
    return negative ? -value : value;
}

}  // namespace

double read_number_leniently(std::string_view text) {
    Reader reader(text);
    if (reader.peek() == '&') {
        reader.next();
        return read_radix(reader);
    }
    return read_decimal(reader);
}

}  // namespace velmarin::platform
