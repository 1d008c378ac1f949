/*
 * Tests the numeric layer the forms code uses. Val reads text leniently into a double. CInt and
 * CLng round to the nearest integer with ties to even, and CSng rounds to single precision.
 * try_step turns a failing step into false. Every test is table-driven. Overflow cases go through
 * expect_overflow, which requires a RuntimeError carrying ErrorNumber::overflow. The
 * CLng(Val(...)) cases show how the two calls together read a window handle from the command line.
 */
#include "velmarin/forms/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "velmarin/forms/errors.h"
#include "velmarin/forms/forms.h"

namespace velmarin::forms {
namespace {

// Passes only when step throws RuntimeError with the overflow number. A step that returns normally
// is reported as a failure. Any other exception type is not caught here and reaches GoogleTest,
// which fails the test.
void expect_overflow(const char* what, auto&& step) {
    try {
        step();
        ADD_FAILURE() << what << ": no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), ErrorNumber::overflow) << what;
    }
}

TEST(Val, ReadsNumbersLeniently) {
    struct Case {
        const char* text;
        double expected;
    };
    // A NaN expectation marks a text that must overflow, since NaN can be neither returned as a
    // reading nor compared with EXPECT_DOUBLE_EQ. The hexadecimal rows read a 32-bit two's
    // complement pattern: "&H80000000" gives -2147483648, and "&HFFFFFFFF" gives -1. Leading zeros
    // beyond eight digits are accepted, so "&H00000000FF" gives 255. A 33rd significant bit
    // overflows: "&H100000000" is 2^32, and "&O40000000000" is 4 * 8^10 = 2^32.
    const Case cases[] = {
        // No rounding here; the command line's texts are read again below.
        {" 1234.5", 1234.5},
        {" 4294967296", 4294967296.0},
        // Blanks, tabs and line feeds anywhere; the sign, fraction and exponent.
        {"\t-12\n.5", -12.5},
        {"+7", 7},
        {"- 7", -7},
        {".5", 0.5},
        {"1.5E3", 1500},
        {"1.5e+3", 1500},
        {"2D-1", 0.2},
        {"25 e -1", 2.5},
        {"1E", 1},
        {"1E400", std::numeric_limits<double>::quiet_NaN()},  // NaN: overflow
        {"1E-400", 0},
        {"0.000000000000000000000000000000000000000000000000000000001E-300", 0},
        // Reading stops where the number cannot go on.
        {"12abc", 12},
        {"1.2.3", 1.2},
        {"3,5", 3},
        {"--1", 0},
        {"-", 0},
        {".", 0},
        {"E5", 0},
        {"1\r2", 1},
        // Hexadecimal and octal: a 32-bit pattern.
        {"&H1F", 31},
        {" & h 1f", 31},
        {"&HFFFF", 65535},
        {"&H7FFFFFFF", 2147483647},
        {"&H80000000", -2147483648.0},
        {"&HFFFFFFFF", -1},
        {"&H00000000FF", 255},
        {"&HFG", 15},
        {"&O17", 15},
        {"&o777", 511},
        {"&O8", 0},
        {"&H", 0},
        {"&", 0},
        {"&X12", 0},
        {"-&H10", 0},
        {"&H100000000", std::numeric_limits<double>::quiet_NaN()},
        {"&O40000000000", std::numeric_limits<double>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        // NaN never equals itself, so isnan picks out the rows that must throw instead of return.
        if (std::isnan(c.expected)) {
            expect_overflow(c.text, [&] { Val(c.text); });
        } else {
            EXPECT_DOUBLE_EQ(Val(c.text), c.expected) << '"' << c.text << '"';
        }
    }
}

// The host window handle: the text after the switch, read and rounded to 32 bits.
TEST(Val, CommandLineHandlesRoundToThirtyTwoBits) {
    // An empty handle means the conversion must overflow. Worked cases: " 12 34" reads as 1234
    // because blanks are skipped, and ":1234" stops at the colon and gives 0. " 1235.5" rounds to
    // the even 1236, while " 1234.5" rounds to 1234. " 2147483647.5" rounds to 2147483648, one
    // past the Long maximum, and so overflows.
    struct Case {
        const char* rest;
        std::optional<Long> handle;  // none: overflow
    };
    const Case cases[] = {
        {" 1234", 1234},
        {"1234", 1234},
        {" 12 34", 1234},
        {"", 0},
        {":1234", 0},
        {" 1234.5", 1234},
        {" 1235.5", 1236},
        {" 4294967296", std::nullopt},
        {" &H1E00007", 0x1E00007},
        {" &HFFFFFFFF", -1},
        {" -2147483648.5", -2147483648},
        {" 2147483647.5", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.handle) {
            EXPECT_EQ(CLng(Val(c.rest)), *c.handle) << '"' << c.rest << '"';
        } else {
            expect_overflow(c.rest, [&] { CLng(Val(c.rest)); });
        }
    }
}

TEST(Conversions, RoundToNearestWithTiesToEven) {
    struct Case {
        double value;
        std::optional<Integer> as_integer;  // none: overflow
        std::optional<Long> as_long;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each value is checked against both widths. For example, 32767.5 ties to the even 32768, one
    // past the Integer maximum, so only CInt overflows. -32768.5 ties to -32768, which still fits
    // both. 2147483646.5 goes to the even 2147483646, but 2147483647.5 goes to 2147483648 and
    // overflows CLng as well. NaN and infinity overflow both conversions.
    const Case cases[] = {
        {0.5, 0, 0},
        {1.5, 2, 2},
        {2.5, 2, 2},
        {-0.5, 0, 0},
        {-1.5, -2, -2},
        {-2.5, -2, -2},
        {2.4999999, 2, 2},
        {2.5000001, 3, 3},
        {7.5, 8, 8},
        {32767.4, 32767, 32767},
        {32767.5, std::nullopt, 32768},
        {-32768.5, -32768, -32768},
        {-32768.6, std::nullopt, -32769},
        {2147483646.5, std::nullopt, 2147483646},
        {2147483647.5, std::nullopt, std::nullopt},
        {-2147483648.5, std::nullopt, -2147483648},
        {-2147483649.0, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.as_integer) {
            EXPECT_EQ(CInt(c.value), *c.as_integer) << c.value;
        } else {
            expect_overflow("CInt", [&] { CInt(c.value); });
        }
        if (c.as_long) {
            EXPECT_EQ(CLng(c.value), *c.as_long) << c.value;
        } else {
            expect_overflow("CLng", [&] { CLng(c.value); });
        }
    }
}

TEST(Conversions, SinglePrecisionRoundsAndOverflows) {
    const double largest = std::numeric_limits<float>::max();
    EXPECT_EQ(CSng(0.1), 0.1f);
    // 16777217 is 2^24 + 1, exactly halfway between the floats 16777216 and 16777218. The tie goes
    // to the even mantissa, 16777216.
    EXPECT_EQ(CSng(16777217.0), 16777216.0f);  // ties to even at 24 bits
    EXPECT_EQ(CSng(-largest), -std::numeric_limits<float>::max());
    // The float spacing at the top of the range is 2^104. Adding 2^102 stays under half a step and
    // rounds back down to the largest float. Adding 2^103 is exactly half a step. Because the
    // largest float's mantissa is odd, that tie rounds up to 2^128, which is beyond the range and
    // must overflow.
    EXPECT_EQ(CSng(largest + std::ldexp(1.0, 102)), std::numeric_limits<float>::max());
    expect_overflow("just past the largest single", [&] { CSng(largest + std::ldexp(1.0, 103)); });
    expect_overflow("1E39", [] { CSng(-1e39); });
}

TEST(TryStep, SkipsAFailingStepButNotTheEnd) {
    int reached = 0;
    // try_step reports false for a RuntimeError instead of letting it escape.
    EXPECT_FALSE(try_step([] { throw RuntimeError(ErrorNumber::file_not_found, "x"); }));
    // A step that runs out of memory, or asks for more than a vector holds,
    // fails like any other step instead of leaving the guarded sequence.
    EXPECT_FALSE(try_step([] { throw std::bad_alloc(); }));
    // A reserve past max_size throws std::length_error, so try_step must also absorb standard
    // exceptions that are not allocation failures.
    EXPECT_FALSE(try_step([] { std::vector<int>().reserve(std::size_t(-1)); }));
    EXPECT_TRUE(try_step([&] { ++reached; }));
    EXPECT_EQ(reached, 1);
    // EndRequested is the one exception that passes through, so a request to end the program is
    // never swallowed as a failed step.
    EXPECT_THROW(try_step([] { throw EndRequested{}; }), EndRequested);
}

}  // namespace
}  // namespace velmarin::forms
