// The files COPY TO writes and APPEND FROM reads, as dBASE III writes them:
//
//   DBF        a table (with its memo file), fields and bytes as stored
//   SDF        one line per record, each field in its width (dates YYYYMMDD,
//              logicals T/F), no separators; memo fields left out
//   DELIMITED  one line per record, fields separated by ",", texts without
//              trailing blanks between delimiters ('"', or the character of
//              WITH <c>; WITH BLANK: fields separated by one blank, no
//              delimiters), numbers trimmed; memo fields left out
//   CSV        RFC 4180 with a header row of field names, in UTF-8: texts
//              without trailing blanks, dates YYYY-MM-DD (blank: empty),
//              logicals T/F, memo fields with their whole text
//
// SDF and DELIMITED hold the table's own bytes (its code page), as other
// dBASE programs expect; lines end with CR LF, and LF alone is read too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/table/table_desc.h"

namespace kelvane::cli {

enum class FileKind { kDbf, kSdf, kDelimited, kCsv };

struct FileFormat {
  FileKind kind = FileKind::kDbf;
  char delimiter = '"';  // DELIMITED: around texts
  char separator = ',';  // DELIMITED: between fields (' ' for WITH BLANK)
};

// Takes the format words off the end of `rest` ("SDF", "DELIMITED [WITH
// <c> | WITH BLANK]", "TYPE SDF|DELIMITED|CSV|DBF"); DBF when there are none.
// False with the error set for a TYPE this tool does not know.
bool TakeFormat(std::string_view& rest, FileFormat* format, const std::string& op);

// The value of field k of the current record as an interchange file holds it
// (table bytes): texts with their blanks, numbers as stored, dates YYYYMMDD
// (`iso_dates`: YYYY-MM-DD, blank: empty), logicals T or F (empty when
// unset), memo fields their whole text. False with the error set when a memo
// cannot be read.
bool FieldValue(int k, bool iso_dates, std::string* value);

// One record's line (without its line end) from the values of `fields`
// (FieldValue with the dates of the kind); SDF and DELIMITED skip memo
// fields. CSV values arrive in UTF-8 and are quoted where needed.
std::string RecordLineOf(const FileFormat& format, const std::vector<FieldEntry>& fields,
                         const std::vector<std::string>& values);

// One record of a text file: its values and the line it starts on.
struct FileRow {
  int line = 0;
  std::vector<std::string> values;
};

// The rows of a text file of the kind. SDF cuts each line into the widths of
// `fields` (memo fields left out), DELIMITED and CSV split at separators
// outside delimiters (CSV: a value may run over several lines; its first
// row is the header, returned in `header`).
std::vector<FileRow> SplitRows(const FileFormat& format, const std::vector<FieldEntry>& fields,
                               std::string_view text, std::vector<std::string>* header);

// The stored bytes of field `f` for an interchange value `value` (table
// bytes); an empty value gives the blank field. False with `why` set when
// the value does not fit: a number that is not one or has no room, a date
// that is not one (YYYYMMDD, YYYY-MM-DD or the current date format), a
// logical that is not T/F/Y/N, a text longer than the field. Memo fields are
// not handled here.
bool StoredFromValue(const FieldEntry& f, std::string_view value, std::string* stored,
                     std::string* why);

}  // namespace kelvane::cli
