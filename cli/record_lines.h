// The lines LIST, DISPLAY and ? write for the current record of the current
// work area: plain columns, or RFC 4180 CSV with --csv. Texts leave as UTF-8
// (table bytes are code page 437).
//
// Plain: a header "Record#" + two blanks + the field names, then per record
// its number right-aligned in 7 characters, a blank, "*" for a deleted
// record or a blank, and the field texts separated by one blank. Each
// column is as wide as the longer of the field's text and its name, so the
// header lines up; lines carry no trailing blanks.
//
// CSV: a header "recno,deleted,<names>" and per record its number, T or F,
// and the field texts as cli/shown_values.h shows them in CSV; lines end
// with CR LF.
#pragma once

#include <string>
#include <vector>

namespace kelvane::cli {

struct RecordLayout {
  std::vector<std::string> names;
  std::vector<size_t> widths;
  std::vector<char> types;
};

// The layout of the current area's fields; false (error set) without a table.
bool CurrentLayout(RecordLayout* layout);

std::string HeaderLine(const RecordLayout& layout, bool csv);
// The current record; false with the error set when a field cannot be read.
bool RecordLine(const RecordLayout& layout, bool csv, std::string* line);

// One CSV field: quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(const std::string& text);

// The line end of the format.
inline const char* LineEnd(bool csv) {
  return csv ? "\r\n" : "\n";
}

}  // namespace kelvane::cli
