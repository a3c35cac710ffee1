// Text conversion between the window (Unicode, QString) and the log's
// bytes: vestra.dbf is code page 437 whatever it declares. Every text a
// control shows from a field and every text it stores into one goes through
// these two functions, over the engine's codec (engine/table/code_page.h).
#pragma once

#include <QString>
#include <string>

namespace kelvane::app {

// The bytes of a field shown as Unicode. Every byte has a character, so
// this never fails; bytes below 0x20 come out as the control characters.
QString FromCp437(const std::string& bytes);

// The code page 437 bytes of `text`. Returns false, with `bytes` untouched
// and `bad` holding the first character the code page cannot hold, when the
// text has such a character.
bool ToCp437(const QString& text, std::string& bytes, QChar* bad = nullptr);

// True when every character of `text` exists in code page 437.
bool FitsCp437(const QString& text);

}  // namespace kelvane::app
