// The in-memory descriptor of one open table file: its path, header copy,
// field list, record buffer and position. The first part of every WorkArea.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/os/file_system.h"

namespace kelvane {

// One field of a table, in file order. The same shape, with Offset ignored,
// is the caller's field definition for CreateDbf.
struct FieldEntry {
  std::string Name;  // at most 10 characters, upper case
  char Type = 'C';   // C, D, F, L, M or N
  uint8_t Len = 0;
  uint8_t Dec = 0;
  uint16_t Offset = 0;  // position in the record; the first field is at 1
};

// What has to be written back at commit or close.
enum FileState : uint8_t {
  kFileClosed = 0,
  kFileUnchanged = 1,
  kFileRewritten = 2,  // records rewritten: header date
  kFileAppended = 3,   // records appended: header date, count and end mark
};

struct TableDesc {
  std::string Path;                  // full path with extension
  std::array<uint8_t, 32> Header{};  // first 32 header bytes as read or written
  // Code page of the table's text (engine/table/code_page.h): what the CPG
  // file beside it or header byte 29 declares, else 437. The engine works on
  // the bytes; this tells the window and the tool how to show and take them.
  int CodePage = 437;
  bool HasMemo = false;
  bool Dbase2 = false;     // read in the dBASE II layout (header of 521 bytes)
  uint16_t HeaderLen = 0;  // offset of record 1
  uint16_t RecLen = 0;     // bytes per record, deletion mark included
  uint8_t NumFields = 0;
  std::vector<FieldEntry> Fields;
  uint8_t FileState = kFileClosed;
  std::vector<uint8_t> RecBuf;  // raw bytes of the current record
  int32_t RecordCount = 0;
  int32_t RecordNo = 0;
  bool AtEof = false;
  bool AtBof = false;
  // Open for reading only, because the file or its medium cannot be written:
  // the code the open for writing got (5, 19); 0 for a table open for writing.
  uint16_t ReadOnlyCause = 0;
  os::FileHandle FileHandle = os::kNoFile;
};

}  // namespace kelvane
