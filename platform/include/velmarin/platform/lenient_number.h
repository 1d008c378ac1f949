// Reading a number from text leniently, as a forms program's Val does: the
// one reading that the forms run time and the screen-saver password provider
// share, so that both take a setting's text as the same number.
#pragma once

#include <string_view>

namespace velmarin::platform {

// Reads a number from the start of a text, leniently:
// - blanks, tabs and line feeds are skipped wherever they stand, also between
//   digits (" 12 34" reads 1234);
// - then an optional sign, digits, a decimal point with a fraction and an
//   exponent written with E or D ("1.5E3", "2D-1");
// - or "&H" followed by hexadecimal digits, or "&O" followed by octal digits
//   (letters in either case). These are read as a 32-bit pattern: values with
//   the top bit set are negative ("&HFFFFFFFF" reads -1, "&H80000000" reads
//   -2147483648), as for a hexadecimal constant without a type suffix. A sign
//   in front of "&" ends the reading;
// - reading stops at the first character that cannot continue the number, and
//   a text without a number reads as 0.
// Raises RuntimeError(overflow) for a number beyond the range of a double and
// for "&H" or "&O" digits beyond 32 bits.
double read_number_leniently(std::string_view text);

}  // namespace velmarin::platform
