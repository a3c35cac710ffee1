// The SOUNDEX code of a text: the SOUNDEX function and the keys of SOUNDEX
// indexes both take it from here.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// 4 characters: the text's first character (upper-cased), then the codes of
// the following letters that differ from the one before (vowels, H, W and Y
// separate; other characters neither code nor separate), "0" filling up.
std::string Soundex(std::string_view text);

}  // namespace kelvane
