// Byte layout of a dBASE data file (DBF). These offsets are on-disk facts:
// files written by Kelvane must stay readable by other dBASE software, so do
// not change them.
//
// dBASE III layout (little-endian):
//   0   1   version: 0x03 without memo fields, 0x83 with memo fields
//   1   1   year of the last update - 1900
//   2   1   month of the last update
//   3   1   day of the last update
//   4   4   number of records
//   8   2   header length = 32 * (fields + 1) + 1
//   10  2   record length = 1 + sum of the field lengths
//   12  17  zero
//   29  1   language driver: the code page of the text (engine/table/code_page.h);
//           Kelvane writes 0x01, code page 437
//   30  2   zero
//   32  32 per field: field descriptors
//   32 * (fields + 1)   0x0D, end of the descriptors
//   header length: the records; after the last one a 0x1A end-of-file mark.
//
// dBASE II layout (read and kept up to date, never created):
//   0 version 0x02; 1-2 record count (16-bit); 3 month; 4 day; 5 year - 1900;
//   6-7 record length; from 8 up to 32 descriptors of 16 bytes ended by a
//   descriptor whose first byte is 0x0D; records start at 521.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/byte_order.h"

namespace kelvane::dbf {

// Prolog (first 32 bytes) of a dBASE III file.
inline constexpr size_t kPrologSize = 32;
inline constexpr size_t kVersionOffset = 0;
inline constexpr size_t kYearOffset = 1;  // year - 1900
inline constexpr size_t kMonthOffset = 2;
inline constexpr size_t kDayOffset = 3;
inline constexpr size_t kCountOffset = 4;      // 32-bit record count
inline constexpr size_t kHeaderLenOffset = 8;  // 16-bit
inline constexpr size_t kRecLenOffset = 10;    // 16-bit
inline constexpr size_t kUpdateBytes = 8;      // bytes 0..7 are rewritten by WriteHeader
inline constexpr size_t kLanguageDriverOffset = 29;

// Field descriptor of a dBASE III file (32 bytes).
inline constexpr size_t kFieldDescSize = 32;
inline constexpr size_t kFieldNameOffset = 0;  // 11 bytes, zero padded
inline constexpr size_t kFieldNameBytes = 11;
inline constexpr size_t kFieldTypeOffset = 11;
inline constexpr size_t kFieldLenOffset = 16;
inline constexpr size_t kFieldDecOffset = 17;
inline constexpr size_t kMaxFieldName = 10;
inline constexpr size_t kMaxFields = 255;

inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionMemo = 0x83;
inline constexpr uint8_t kVersionDbase2 = 0x02;
inline constexpr uint8_t kVersionLayoutMask = 0x07;  // low three bits: 2 or 3
inline constexpr uint8_t kVersionDbase4Memo = 0x08;  // refused (dBASE IV memo)
inline constexpr uint8_t kVersionMemoBit = 0x80;

inline constexpr uint8_t kHeaderTerminator = 0x0D;
inline constexpr uint8_t kEndOfFileMark = 0x1A;
inline constexpr uint8_t kLiveMark = ' ';
inline constexpr uint8_t kDeletedMark = '*';

// dBASE II layout.
inline constexpr size_t kD2CountOffset = 1;  // 16-bit
inline constexpr size_t kD2MonthOffset = 3;
inline constexpr size_t kD2DayOffset = 4;
inline constexpr size_t kD2YearOffset = 5;    // year - 1900
inline constexpr size_t kD2RecLenOffset = 6;  // 16-bit
inline constexpr size_t kD2FieldsOffset = 8;
inline constexpr size_t kD2FieldDescSize = 16;
inline constexpr size_t kD2MaxFields = 32;
inline constexpr size_t kD2FieldTypeOffset = 11;
inline constexpr size_t kD2FieldLenOffset = 12;
inline constexpr size_t kD2FieldDecOffset = 15;
inline constexpr size_t kD2FieldBlock = 512;  // bytes read from offset 8
inline constexpr uint16_t kD2HeaderLen = 521;

// Empty memo file written beside a new table with memo fields.
inline constexpr size_t kMemoFileSize = 513;

using kelvane::Get16;
using kelvane::Get32;
using kelvane::Put16;
using kelvane::Put32;

}  // namespace kelvane::dbf
