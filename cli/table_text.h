// Text between the terminal and the tables. The terminal speaks the
// character set of the locale (LC_ALL, LC_CTYPE or LANG, the first that is
// set, e.g. "de_DE.ISO-8859-1"), UTF-8 when the locale names none the codec
// knows; a table holds the bytes of its own code page (TableDesc::CodePage:
// from the CPG file beside it or its language-driver byte, else 437).
// Output is converted from the current table's code page, typed text into
// it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::cli {

// The terminal's code page (see above), read once.
int TerminalCodePage();

// UTF-8 text in the terminal's code page; a character the terminal's code
// page lacks becomes "?".
std::string ForTerminal(std::string_view utf8);

// The code page of the current work area's table; 437 without a table.
int CurrentCodePage();

// The number of characters of a UTF-8 text (the columns it takes).
size_t Utf8Length(std::string_view utf8);

// Table bytes of the current table for the terminal.
std::string Shown(std::string_view bytes);

// The current table's bytes for the text `text` typed on the terminal. A character
// the code page cannot hold is refused: false with the error set (220,
// "The character "€" cannot be stored in code page 437 [<op>]") and
// `bytes` untouched.
bool Typed(std::string_view text, const char* op, std::string* bytes);

}  // namespace kelvane::cli
