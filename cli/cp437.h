// Table bytes are code page 437; terminals and CSV readers expect UTF-8.
// The tool converts field texts and names on output, and typed texts on
// their way into a table.
#pragma once

#include <string>
#include <string_view>

namespace kelvane::cli {

// Every byte of code page 437 as its UTF-8 character (bytes below 0x80 stay).
std::string Cp437ToUtf8(std::string_view bytes);

// UTF-8 text to code page 437 bytes; a character the code page lacks, and a
// malformed sequence, become "?".
std::string Utf8ToCp437(std::string_view text);

}  // namespace kelvane::cli
