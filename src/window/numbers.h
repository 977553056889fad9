// Reading and writing the numbers of the settings file: the opacity rate and the stored geometry.
#ifndef LUNOXA_NUMBERS_H
#define LUNOXA_NUMBERS_H

#include <string>

// The numeric value at the start of a rate text, as users write it by hand: blanks, tabs and line
// feeds are ignored anywhere; an optional sign, decimal digits with "." as the decimal point in
// every locale and an optional exponent (E or D, either case); or "&H" hexadecimal or "&O" octal
// digits (either case) read as a whole number. Reading stops at the first character that cannot
// continue the number, and no leading number gives 0. Full-width digits count as digits and the
// ideographic space as a blank, since a Japanese input method may type them. A number beyond the
// range of a double, or a hexadecimal or octal number over 32 bits, gives NaN: out of any range.
double RateValue(const std::string& text);

// The opacity for a rate in percent: rates outside 5 to 100 (NaN included) count as 50; then
// rate x 255 / 100, rounded to nearest with ties to even.
unsigned AlphaForRate(double rate);

// A stored geometry value as a whole number of twips: blanks around it, an optional sign, digits,
// optionally the locale's decimal separator and more digits, and an optional exponent, rounded to
// nearest with ties to even. False for any other text and for values outside a signed 32-bit integer.
bool ReadTwips(const std::string& text, const std::string& decimalSeparator, int& twips);

// A twips value as stored: held as a single-precision number, up to seven significant digits,
// the locale's decimal separator, a leading minus for negatives, no decimal point for whole numbers.
std::string FormatTwips(double twips, const std::string& decimalSeparator);

#endif
