// Text and number routines shared by every part of the engine: trimming and
// padding, upper-casing (plain and code page 437), the exact conversions
// between texts and numbers that every number entering or leaving a field or
// an expression goes through, byte comparison and block rotation.
//
// A blank is the byte 32 and nothing else. No operation here reports an
// error: a text that does not convert gives 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// Longest counted text.
inline constexpr size_t kMaxTextLength = 255;

// Text without trailing blanks.
std::string RTrim(std::string_view text);
// Text without leading blanks.
std::string LTrim(std::string_view text);
// `text` without any of the characters of `blanks` at either end, as a view
// into `text`.
std::string_view Trimmed(std::string_view text, std::string_view blanks = " ");
// Text followed by blanks up to `width`; a longer text comes back unchanged.
std::string PadRight(std::string_view text, int width);
// n copies of ch; empty when n <= 0, 255 copies when n >= 256.
std::string CharString(char ch, int n);

// How often `pattern` occurs in `text`; a one-character pattern counts every
// position, a longer one counts occurrences that do not overlap (AA occurs
// twice in AAAA). 0 when either is empty. Kept in a byte: wraps after 255.
uint8_t CountOccurrences(std::string_view pattern, std::string_view text);

// "a".."z" to "A".."Z", nothing else changed.
std::string UpperAscii(std::string_view text);
char UpperAsciiChar(char c);

// Upper-casing for code page 437: a-z and the accented letters a-umlaut,
// o-umlaut, u-umlaut, n-tilde, e-acute, a-ring, c-cedilla and ae to their
// capitals; while CountryFormat is 5 (German) every sharp s (0xE1) becomes
// "SS". The result is cut to `max` characters.
std::string UpperOem(std::string_view text, size_t max = kMaxTextLength);

// Decimal text of n with "0" put in front up to at least `digits` characters.
std::string ZeroPadded(int64_t n, int digits);
// Decimal text of n with leading blanks up to `width`; never cut.
std::string IntText(int32_t n, int width);

// The number conversion: leading blanks skipped; optional sign; digits;
// optional "." and digits; optional E/e, optional sign, digits (|exponent|
// up to 4998). The whole rest of the text must be used up (so a trailing
// blank fails) and the value must be finite; else 0.
double TextToNumber(std::string_view text);
// The same; false (and *value 0) when the text is not a number.
bool ParseNumber(std::string_view text, double* value);

// The integer conversion: leading blanks skipped; optional sign; decimal
// digits or "$" and hexadecimal digits; must fit 32 bits signed and use up
// the whole rest of the text; else 0.
int32_t TextToInteger(std::string_view text);

// Number to text (STR and field writes): fixed notation with exactly
// `decimals` digits after "." (decimals above 18 count as 18) while
// decimals >= 0 and |x| < 1E36, else scientific notation; rounded at the
// last digit shown, halves away from zero, on the first 18 significant
// digits; NAN, INF, -INF for the special values. Right-aligned in `width`
// with leading blanks; a longer text is given whole; at most 255 characters.
std::string NumberToText(double x, int width, int decimals);
// The same into buf (cap bytes, no terminator written); returns the length,
// cut to cap.
size_t NumberToText(double x, int width, int decimals, char* buf, size_t cap);

// A localised number text ("$1,234.50", "- .5", "1.234,5" with "," as
// DecimalSeparator) turned into a plain one ("1234.50", "-0.5", "1234.5");
// every step keeps at most `max` characters.
std::string CleanNumberText(std::string_view text, size_t max = kMaxTextLength);
// CleanNumberText, then TextToNumber, rounded to the nearest 6-byte real;
// 0 for an empty result.
double LocalTextToReal(std::string_view text);
// CleanNumberText, then the part before its "." by TextToInteger; 0 for an
// empty result.
int32_t LocalTextToLong(std::string_view text);
// The small-integer reading of a localised text, clamped to -32768..32767.
int16_t LocalTextToShort(std::string_view text);

// Compares n bytes: (byte of a) - (byte of b) as unsigned values at the first
// unequal pair, else 0 (also for n = 0).
int CompareBytes(const void* a, const void* b, size_t n);

// Exchanges the first k bytes of block with the n bytes that follow them, in
// place (three reversals). Nothing happens when k or n is 0.
void Rotate(void* block, size_t k, size_t n);

// True when a plain file (not a directory) of that name exists; the name
// opens as written, else by a case-insensitive match in its directory.
bool FileExists(std::string_view name);

}  // namespace kelvane
