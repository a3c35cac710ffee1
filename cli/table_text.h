// Text between the terminal and the tables. The terminal speaks UTF-8;
// a table holds the bytes of its own code page (TableDesc::CodePage: from
// the CPG file beside it or its language-driver byte, else 437). Output is
// converted from the current table's code page, typed text into it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::cli {

// The code page of the current work area's table; 437 without a table.
int CurrentCodePage();

// The number of characters of a UTF-8 text (the columns it takes).
size_t Utf8Length(std::string_view utf8);

// Table bytes of the current table as UTF-8 for the terminal.
std::string Shown(std::string_view bytes);

// The current table's bytes for the typed UTF-8 text `text`. A character
// the code page cannot hold is refused: false with the error set (220,
// "The character "€" cannot be stored in code page 437 [<op>]") and
// `bytes` untouched.
bool Typed(std::string_view text, const char* op, std::string* bytes);

}  // namespace kelvane::cli
