/*
 * Lowers ASCII capitals and trims chosen characters, byte by byte.
 */
#include "components/text_util.h"

namespace kelvane {

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string TrimmedOf(const std::string& text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  // Text made only of blanks ends here, since substr would throw on npos.
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace kelvane
