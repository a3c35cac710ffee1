/*
 * Reduces a text to its first character and three digits in one pass, writing a letter's digit
 * only when it differs from the preceding letter's.
 */
#include "engine/expr/soundex.h"

#include "engine/base/conversions.h"

namespace kelvane {
namespace {

char SoundexCode(char c) {
  switch (c) {
    case 'B':
    case 'F':
    case 'P':
    case 'V':
      return '1';
    case 'C':
    case 'G':
    case 'J':
    case 'K':
    case 'Q':
    case 'S':
    case 'X':
    case 'Z':
      return '2';
    case 'D':
    case 'T':
      return '3';
    case 'L':
      return '4';
    case 'M':
    case 'N':
      return '5';
    case 'R':
      return '6';
    default:
      return '0';  // A E H I O U W Y
  }
}

bool IsLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

}  // namespace

std::string Soundex(std::string_view text) {
  std::string out(4, '0');
  if (text.size() > 100) text = text.substr(0, 100);
  // Empty text gives "0000".
  if (text.empty()) return out;
  const char first = UpperAsciiChar(text[0]);
  out[0] = first;
  // The first letter's digit counts as already seen: in PFISTER the F shares P's 1 and is dropped,
  // giving P236.
  char remembered = IsLetter(first) ? SoundexCode(first) : '0';
  size_t filled = 1;
  for (size_t i = 1; i < text.size() && filled < 4; ++i) {
    const char c = UpperAsciiChar(text[i]);
    if (!IsLetter(c)) continue;
    const char code = SoundexCode(c);
    if (code != remembered) {
      if (code != '0') out[filled++] = code;
      // Updated even for '0', which is not written, so equal digits split by such a letter both
      // count: ASHCRAFT gives A226.
      remembered = code;
    }
  }
  return out;
}

}  // namespace kelvane
