// Filter, search, peek and poke on the table of the current work area.
//
// Set_Filter_To installs a filter condition (a dBASE expression); GoTop,
// GoBottom, SKIP and Search then pass over the records for which it is
// false (GO and GotoRecord do not). Search scans the data file for a text,
// without regard to case, that lies wholly inside one field of a visible
// record. Peek and Poke read and write the stored bytes of one field (0:
// the deletion byte) of any record, straight in the file, without touching
// the record pointer, the record buffer or the record image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// Compiles `condition` (trailing blanks removed) as the current area's
// filter, replacing the old one; an empty or all-blank text removes it. The
// record pointer does not move. Failure: 220 "VUZeduzo unit not linked in.
// [Set_Filter_To]" without the expression engine, 215 without a table; a
// condition that does not compile leaves no filter and the compiler's error.
// ErrCode is not cleared on success.
void Set_Filter_To(std::string_view condition);

// Searches for `text` (trailing blanks removed, case folded) from the first
// record (from_top) or from the record after the current one, in field
// `field` only (1..FieldCount) or in any field (0, or a number beyond the
// fields). Memo fields are never searched. Found: the record is current and
// `field` holds the number of the field with the text. Not found: `field` is
// 0 and the record current before the search is current again. An empty
// text or no table (215) leaves `field` unchanged. 217 "[Search]" when no
// buffer can be had; a GO failure on a candidate ends the search with GO's
// error; a failed read of the file ends it with the seam's code.
void Search(std::string_view text, uint8_t& field, bool from_top);

// The stored bytes of field `field_no` of record `record_no` (field 0: the
// deletion byte), untrimmed; the empty text when the numbers are out of
// range (no error) or without a table (215).
std::string Peek(uint8_t field_no, int32_t record_no);

// Writes the bytes of `text` over the start of field `field_no` (0: the
// deletion byte) of record `record_no` in the file, at most the field's
// width; the rest of the field keeps its bytes. No fill, no type check, no
// index, header or record-buffer change. In shared use record_no must be
// locked and the append lock not held, else 1200 "Record not locked
// [Poke(text,field,record)]"; out-of-range numbers do nothing; a failed or
// short write gives the seam's code or 101.
void Poke(std::string_view text, uint8_t field_no, int32_t record_no);

}  // namespace kelvane
