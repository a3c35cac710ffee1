// Field writes by value, for callers that work on the current record of the
// selected work area rather than through a data set (kelvane-db's REPLACE,
// APPEND FROM and APPEND MEMO). A value becomes the bytes its field stores,
// and the record is written with those bytes while every other field keeps
// its bytes exactly: dates keep their century whatever the century setting,
// numbers and texts are not reformatted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

struct FieldBytes {
  int field;           // 1-based
  std::string stored;  // the field's bytes as the file holds them
};

// The stored bytes of a value for field k (1-based) of the current table.
// A text: blank-padded or cut to the field's length.
std::string StoredText(int k, std::string_view text);
// A number: right-aligned with the field's decimals; false when it is not
// finite or its text is wider than the field (the text is in *out then).
bool StoredNumber(int k, double value, std::string* out);
// A date (a Julian day number, 0 for none): YYYYMMDD, blanks for none.
std::string StoredDate(int32_t day);
// A logical: T or F.
std::string StoredLogical(bool value);
// A memo text: stored as a new memo of the table's memo file; the field
// holds its block number. False with the error set when the memo cannot be
// written: 220 "No memo engine for <field> [<op>]" without the memo engine,
// else the memo engine's error.
bool StoredMemo(int k, std::string_view text, const std::string& op, std::string* out);

// Writes `changes` into the current record and rewrites it (Replace); the
// caller holds the record lock in shared use. False with Replace's error.
bool WriteFields(const std::vector<FieldBytes>& changes);

// Appends `record` (the record's bytes, deletion flag first; cut or
// blank-padded to the record length) as the new last record of the current
// table and makes it current. The caller holds the append lock in shared
// use. False with Append's error.
bool AppendRecordBytes(const std::string& record);

}  // namespace kelvane
