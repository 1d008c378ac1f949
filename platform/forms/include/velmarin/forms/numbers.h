// Numbers as a forms program reads and converts them.
#pragma once

#include <cstdint>
#include <string_view>

namespace velmarin::forms {

using Integer = std::int16_t;
using Long = std::int32_t;
using Single = float;

// Reads a number from the start of a text, leniently: blanks anywhere
// skipped, a sign, digits, a fraction and an exponent, or "&H" and "&O"
// digits; a text without a number reads as 0. The reading itself is
// platform::read_number_leniently, which tells it in full. Raises
// RuntimeError(overflow) for a number too large to hold.
double Val(std::string_view text);

// The nearest integer, a value exactly between two going to the even one.
// Raises RuntimeError(overflow) when it lies outside the type's range.
Integer CInt(double value);
Long CLng(double value);

// The value in single precision, rounded to the nearest. Raises
// RuntimeError(overflow) beyond the single-precision range.
Single CSng(double value);

}  // namespace velmarin::forms
