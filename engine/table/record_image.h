// The record image: the current record as typed values, the form callers
// read and write (through FieldAddress). Its layout is an interface (USE
// accepts a caller's block), fixed byte by byte, fields in order, no gaps:
//
//   flag           1 byte: 1 when the record is marked deleted, else 0
//   C field        Len + 1: length byte (0..Len), then Len character bytes
//   D field        Len + 3: length byte, then up to Len + 2 characters of the
//                  date text in the current DateFormat
//   N/F, Dec > 0   6: 48-bit real (real48.h)
//   N/F, Dec = 0   4: signed 32-bit integer, little-endian
//   M field        4: number of the first memo block, signed 32-bit; 0 for
//                  none, which the field stores as blanks (the dBASE way;
//                  blanks and "0" both read as 0)
//   L field        1: 1 true, 0 false
//
// The conversions never fail: unreadable numbers become 0, unknown logical
// characters false, numbers too wide for their field a field of "*".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/table/work_area.h"

namespace kelvane {

// Bytes the image of one field takes.
size_t ImageFieldSize(const FieldEntry& field);
// 1 + the sizes of all fields.
size_t RecordImageSize(const TableDesc& desc);
size_t RecordImageSize(const WorkArea& area);
// Position of field k (1-based) in the image.
size_t ImageFieldOffset(const TableDesc& desc, int k);

// RecBuf of `area` -> its image, and back.
void RecordToImage(WorkArea& area);
void ImageToRecord(WorkArea& area);
// The same for the current area (nothing when it is empty).
void RecordToImage();
void ImageToRecord();

// Whether field k is unchanged since RecordToImage: its slot holds what the
// record gave it and its address was not handed out (TouchField).
// ImageToRecord writes an unchanged field as the bytes it was read from,
// every other field from its slot.
bool FieldUnchanged(const WorkArea& area, int k);
// Notes that a caller may have written field k's slot (FieldAddress): its
// value is written back even when it equals the one read.
void TouchField(WorkArea& area, int k);

// Fills the image with blank values (RecBuf untouched); no field is
// unchanged afterwards.
void ClearRecord(WorkArea& area);
// ClearRecord and a record buffer of blanks: the position past the last
// record, where every field reads blank, in the image and in expressions.
void BlankRecord(WorkArea& area);
// The same for the current area; 215 "... [ClearRecord]" when it is empty.
bool ClearRecord();

// The stored text of a memo field of `len` bytes that refers to `block`:
// the number right-aligned, or blanks for 0 (no memo).
std::string MemoFieldText(int32_t block, uint8_t len);

// The blank date text of the current DateFormat and CenturyOn.
std::string BlankDateText();

}  // namespace kelvane
