/*
 * Opens, creates, commits and closes dBASE tables, moving data between the bytes on disk and a
 * TableDesc. OpenDbf reads the prolog, picks the dBASE II or III layout, decodes and checks the
 * fields, then brings the record count in line with the file size. The layout helpers report a
 * failure and close the file themselves, so their callers just return false. FileState carries the
 * pending work from one call to the next: commit and close write the header and the end mark only
 * when it says the table was rewritten or appended to.
 */
#include "engine/table/dbf_file.h"

#include <algorithm>
#include <new>

#include "engine/base/code_page.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/os/dos_errors.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/table_io.h"

namespace kelvane {
namespace {

using os::kNoFile;

const char kNotDbase[] = " is not a dBASE database.";

bool ValidType(char t) {
  return t == 'C' || t == 'D' || t == 'F' || t == 'L' || t == 'M' || t == 'N';
}

// Drops what a failed open allocated and closes its file, then reports.
bool FailOpen(TableDesc& desc, os::FileHandle h, uint16_t code, const std::string& text) {
  // Callers pass kNoFile when nothing was opened or the handle is closed already, so that no
  // handle is closed twice.
  if (h != kNoFile) Eng().Fs->Close(h);
  desc.FileHandle = kNoFile;
  desc.FileState = kFileClosed;
  // Swapping with an empty vector gives the memory back; clear() would keep it reserved.
  std::vector<uint8_t>().swap(desc.RecBuf);
  std::vector<FieldEntry>().swap(desc.Fields);
  desc.NumFields = 0;
  SetError(code, text);
  return false;
}

std::string NotDbase(const std::string& who, const char* problem) {
  return who + kNotDbase + " (" + problem + ") [USE/OpenDbf]";
}

// Decodes one field descriptor; `len_at`/`dec_at` differ between layouts.
FieldEntry DecodeField(const uint8_t* p, size_t type_at, size_t len_at, size_t dec_at) {
  FieldEntry f;
  // The name ends at the first zero byte or after kMaxFieldName bytes, so a name of full length
  // needs no terminator.
  for (size_t i = 0; i < dbf::kMaxFieldName && p[i] != 0; ++i) f.Name += static_cast<char>(p[i]);
  f.Type = static_cast<char>(p[type_at]);
  f.Len = p[len_at];
  f.Dec = p[dec_at];
  return f;
}

// Checks the decoded fields and gives them their offsets; false with the
// error reported (file closed) when a field is unusable. An invalid type is
// reported with the field's own text; in the dBASE III layout "Error
// reading ..." follows it.
bool CheckFields(TableDesc& desc, os::FileHandle h, std::vector<FieldEntry>& fields) {
  // Starts at 1 because byte 0 of a record holds the deletion mark. Fields of 10 and 8 bytes get
  // offsets 1 and 11 and end at 19, so RecLen must be at least 19.
  uint32_t offset = 1;
  for (FieldEntry& f : fields) {
    if (!ValidType(f.Type)) {
      std::string own = "Field: " + f.Name + " [" + std::string(1, f.Type) + "] in " + desc.Path +
                        " is not a valid field type";
      if (desc.Dbase2) return FailOpen(desc, h, 211, own);
      // Closed here because two errors are reported in a row: the field's own text first, then 211
      // through FailOpen, which gets kNoFile since the handle is gone.
      Eng().Fs->Close(h);
      desc.FileHandle = kNoFile;
      SetError(kErrInvalidFieldType, own);
      return FailOpen(desc, kNoFile, 211, "Error reading " + desc.Path + " [Use/OpenDbf]");
    }
    if (f.Len == 0) return FailOpen(desc, h, 210, NotDbase(desc.Path, "Field length is zero"));
    // The narrowing loses nothing for up to 255 fields: a length is one byte, so 255 fields of 255
    // bytes plus the mark make 65026.
    f.Offset = static_cast<uint16_t>(offset);
    offset += f.Len;
  }
  // Some programs leave bytes after the last field; they are kept as read.
  if (offset > desc.RecLen) {
    return FailOpen(desc, h, 210,
                    NotDbase(desc.Path, "Field lengths do not fit the record length"));
  }
  return true;
}

bool AllocateRecBuf(TableDesc& desc, os::FileHandle h, const std::string& text) {
  try {
    // RecLen must be set before this call. The state set below marks the table as open; if a later
    // step fails, FailOpen takes both the buffer and the state back.
    desc.RecBuf.assign(desc.RecLen, dbf::kLiveMark);
  } catch (const std::bad_alloc&) {
    return FailOpen(desc, h, 217, text);
  }
  desc.FileState = kFileUnchanged;
  return true;
}

// Reads the `size` bytes of field descriptors at `offset` into `block` and
// makes room for `max_fields` entries in `fields`; on failure the file is
// closed and the error is reported (217 out of memory, else the read error,
// 100 when the file ends early).
bool ReadFieldBlock(TableDesc& desc, os::FileHandle h, uint64_t offset, size_t size,
                    size_t max_fields, std::vector<uint8_t>& block,
                    std::vector<FieldEntry>& fields) {
  try {
    block.resize(size);
    // Reserving inside the try means the push_back calls of the layout readers never have to grow
    // the vector where no handler catches bad_alloc.
    fields.reserve(max_fields);
  } catch (const std::bad_alloc&) {
    return FailOpen(desc, h, 217, "Not enough memory to open " + desc.Path + " [Use/OpenDbf]");
  }
  size_t done = 0;
  uint16_t rc = Eng().Fs->ReadAt(h, offset, block.data(), block.size(), &done);
  if (rc) return FailOpen(desc, h, rc, "Error reading " + desc.Path + " [Use/OpenDbf]");
  // ReadAt answers 0 for a short read, so a file that ends inside its own header shows up only in
  // the count.
  if (done < block.size())
    return FailOpen(desc, h, 100, "Error reading " + desc.Path + " [Use/OpenDbf]");
  return true;
}

bool OpenDbase3(TableDesc& desc, os::FileHandle h) {
  EngineState& e = Eng();
  const uint8_t v = desc.Header[dbf::kVersionOffset];
  if (v & dbf::kVersionDbase4Memo) return FailOpen(desc, h, 229, desc.Path + " [Use/OpenDbf]");
  // With AcceptMemoVersion set, just that exact version byte means a memo file; otherwise the memo
  // bit decides.
  desc.HasMemo = e.AcceptMemoVersion ? v == e.AcceptMemoVersion : (v & dbf::kVersionMemoBit) != 0;

  const uint16_t header_len = dbf::Get16(&desc.Header[dbf::kHeaderLenOffset]);
  // A header length below the prolog size wraps to a large number here: 10 - 32 becomes 65514,
  // which makes 2047 slots and n = 255. It passes the zero test and is refused by the length test
  // after it.
  const unsigned slots = static_cast<uint16_t>(header_len - dbf::kPrologSize) / dbf::kFieldDescSize;
  const unsigned n = slots & 0xFF;
  if (n == 0) {
    return FailOpen(desc, h, 210,
                    FileNameOnly(desc.Path) + kNotDbase +
                        " (Number of fields is out of range) "
                        "[Use/OpenDbf]");
  }
  // The header must hold the prolog, every descriptor and the terminator.
  if (header_len < dbf::kPrologSize || slots > dbf::kMaxFields ||
      header_len < dbf::kFieldDescSize * (n + 1) + 1) {
    // With 32-byte descriptors a length of 96 holds two fields but not the terminator, which needs
    // 97, so 96 is refused and 97 passes.
    return FailOpen(desc, h, 210,
                    NotDbase(desc.Path, "Header length does not fit the field count"));
  }
  const uint32_t count = dbf::Get32(&desc.Header[dbf::kCountOffset]);
  // RecordCount is a signed 32-bit number; anything larger would turn negative.
  if (count > 0x7FFFFFFFu) {
    return FailOpen(desc, h, 210, NotDbase(desc.Path, "Record count is out of range"));
  }
  desc.RecordCount = static_cast<int32_t>(count);
  desc.HeaderLen = header_len;
  desc.RecLen = dbf::Get16(&desc.Header[dbf::kRecLenOffset]);
  if (desc.RecLen == 0) return FailOpen(desc, h, 210, NotDbase(desc.Path, "Record length is zero"));

  if (!AllocateRecBuf(desc, h, "Not enough memory to open " + desc.Path + "[Use/OpenDbf]")) {
    return false;
  }
  std::vector<uint8_t> block;
  std::vector<FieldEntry> fields;
  // Reads everything from the prolog to the end of the header, including the terminator and any
  // bytes behind it; only the first n slots are decoded.
  if (!ReadFieldBlock(desc, h, dbf::kPrologSize, header_len - dbf::kPrologSize, n, block, fields))
    return false;

  for (unsigned i = 0; i < n; ++i) {
    fields.push_back(DecodeField(&block[i * dbf::kFieldDescSize], dbf::kFieldTypeOffset,
                                 dbf::kFieldLenOffset, dbf::kFieldDecOffset));
  }
  if (!CheckFields(desc, h, fields)) return false;
  // The fields reach desc only after all checks have passed, so a failed open leaves none behind.
  desc.NumFields = static_cast<uint8_t>(n);
  desc.Fields = std::move(fields);
  return true;
}

bool OpenDbase2(TableDesc& desc, os::FileHandle h, uint64_t file_size) {
  desc.Dbase2 = true;
  desc.RecordCount = dbf::Get16(&desc.Header[dbf::kD2CountOffset]);
  desc.RecLen = dbf::Get16(&desc.Header[dbf::kD2RecLenOffset]);
  desc.HeaderLen = dbf::kD2HeaderLen;
  // Compared before the field block is read, so that a file too short for the fixed header gets
  // this message and not a read error.
  if (file_size < dbf::kD2HeaderLen) {
    return FailOpen(desc, h, 210,
                    desc.Path + kNotDbase + "(Header is less than 521 bytes) [Use/OpenDBF]");
  }
  if (desc.RecLen == 0) return FailOpen(desc, h, 210, NotDbase(desc.Path, "Record length is zero"));
  if (!AllocateRecBuf(desc, h, "Not enough memory to open " + desc.Path + " [Use/OpenDBF]")) {
    return false;
  }
  desc.HasMemo = false;
  std::vector<uint8_t> block;
  std::vector<FieldEntry> fields;
  if (!ReadFieldBlock(desc, h, dbf::kD2FieldsOffset, dbf::kD2FieldBlock, dbf::kD2MaxFields, block,
                      fields)) {
    return false;
  }

  bool terminated = false;
  for (size_t i = 0; i < dbf::kD2MaxFields; ++i) {
    const uint8_t* p = &block[i * dbf::kD2FieldDescSize];
    // The layout stores no field count; the terminator in place of a name ends the list. In the
    // first slot it leaves the list empty, which is refused below.
    if (p[0] == dbf::kHeaderTerminator) {
      terminated = true;
      break;
    }
    fields.push_back(
        DecodeField(p, dbf::kD2FieldTypeOffset, dbf::kD2FieldLenOffset, dbf::kD2FieldDecOffset));
  }
  if (!terminated || fields.empty()) {
    return FailOpen(
        desc, h, 210,
        FileNameOnly(desc.Path) + kNotDbase + "(Number of fields is out of range) [Use/OpenDbf]");
  }
  if (!CheckFields(desc, h, fields)) return false;
  desc.NumFields = static_cast<uint8_t>(fields.size());
  desc.Fields = std::move(fields);
  return true;
}

// Header bytes 0..7 with today's date and the count, written at offset 0.
uint16_t WriteHeaderBytes(TableDesc& desc) {
  const CivilDate today = Eng().Fs->Today();
  // The year is stored as one byte counted from 1900: 2024 becomes 124.
  uint8_t year = static_cast<uint8_t>(today.year - 1900);
  auto& hd = desc.Header;
  if (desc.Dbase2) {
    hd[dbf::kD2YearOffset] = year;
    hd[dbf::kD2MonthOffset] = static_cast<uint8_t>(today.month);
    hd[dbf::kD2DayOffset] = static_cast<uint8_t>(today.day);
    dbf::Put16(&hd[dbf::kD2CountOffset], static_cast<uint16_t>(desc.RecordCount));
  } else {
    hd[dbf::kYearOffset] = year;
    hd[dbf::kMonthOffset] = static_cast<uint8_t>(today.month);
    hd[dbf::kDayOffset] = static_cast<uint8_t>(today.day);
    dbf::Put32(&hd[dbf::kCountOffset], static_cast<uint32_t>(desc.RecordCount));
  }
  // The header in memory takes the new date and count even without an open file; only the write is
  // refused.
  if (desc.FileHandle == kNoFile) return os::kDosInvalidHandle;
  // Only the leading bytes go out, so the lengths and field descriptors on disk stay untouched.
  return Eng().Fs->WriteAt(desc.FileHandle, 0, hd.data(), dbf::kUpdateBytes);
}

uint16_t WriteEndMark(TableDesc& desc) {
  const uint8_t mark = dbf::kEndOfFileMark;
  // Record count + 1 starts right behind the last record: with a 97-byte header and three 20-byte
  // records the mark lands at 97 + 60 = 157. RecordCount must therefore be right before this call.
  return Eng().Fs->WriteAt(desc.FileHandle, RecordOffset(desc, desc.RecordCount + 1), &mark, 1);
}

// Makes the count that is written back never lower than the whole records
// the file holds: another program may have appended since the count was
// last looked at.
void TakeInFileRecords(TableDesc& desc) {
  uint64_t size = 0;
  // When the size cannot be read the count in memory stands and the close goes on.
  if (Eng().Fs->Size(desc.FileHandle, &size) != 0) return;
  // Only ever raises the count: 10 in memory and 12 in the file give 12, while 12 in memory and 11
  // in the file stay 12.
  desc.RecordCount = std::max(desc.RecordCount, WholeRecords(desc, size));
}

// The steps of CloseDbf without reporting: the first failing code.
uint16_t CloseQuietly(TableDesc& desc) {
  // The steps go on after a failure so that the handle is closed in any case; a later code never
  // replaces an earlier one.
  uint16_t first = 0;
  if (desc.FileHandle != kNoFile) {
    if (desc.FileState == kFileRewritten || desc.FileState == kFileAppended) {
      TakeInFileRecords(desc);
      first = WriteHeaderBytes(desc);
      // Records rewritten in place do not move the end of the file, so only an append needs a new
      // mark.
      if (first == 0 && desc.FileState == kFileAppended) first = WriteEndMark(desc);
    }
    uint16_t rc = Eng().Fs->Close(desc.FileHandle);
    if (first == 0) first = rc;
  }
  // Reset even after an error, so a second call finds no handle, writes nothing and returns 0.
  desc.FileHandle = kNoFile;
  desc.FileState = kFileClosed;
  std::vector<uint8_t>().swap(desc.RecBuf);
  std::vector<FieldEntry>().swap(desc.Fields);
  return first;
}

// The bytes after the last whole record: nothing, the end mark (perhaps
// followed by what a peer pads with), or the start of a record whose write
// never finished.
bool TornTail(TableDesc& desc, os::FileHandle h, uint64_t file_size, int32_t whole) {
  // With a 97-byte header and 20-byte records, 165 bytes hold three whole records and the tail
  // starts at 157. Its first byte alone decides: the end mark means a normal ending, anything else
  // a torn record.
  const uint64_t tail_at = RecordOffset(desc, whole + 1);
  if (file_size <= tail_at) return false;
  uint8_t first = 0;
  size_t done = 0;
  // A tail that cannot be read counts as not torn, so nothing is cut off on a guess.
  if (Eng().Fs->ReadAt(h, tail_at, &first, 1, &done) != 0 || done < 1) return false;
  return first != dbf::kEndOfFileMark;
}

// Every open takes the count from the file, not only from the header: a
// program killed between a record write and its header write, or a peer
// that never updates the count, leaves the header behind the records. Whole
// records count; a torn record at the end (a write cut short) is left out
// and reported. Opened exclusively, the file is put right at once (the torn
// bytes cut off, the end mark and the header written); opened shared, only
// the count in memory changes, since another program may be in the middle
// of its append.
void ReconcileCount(TableDesc& desc, os::FileHandle h, uint64_t file_size, bool exclusive) {
  const int32_t whole = WholeRecords(desc, file_size);
  const bool torn = TornTail(desc, h, file_size, whole);
  if (whole == desc.RecordCount && !torn) return;
  // Kept for the notice below. A header that counted too few records is corrected without one,
  // since no record is lost.
  const int32_t header_count = desc.RecordCount;
  desc.RecordCount = whole;
  if (torn) {
    AddNotice("File: " + desc.Path + ": an unfinished record after record " +
              std::to_string(whole) + " was left out");
  } else if (header_count > whole) {
    AddNotice("File: " + desc.Path + ": the header counted " + std::to_string(header_count) +
              " records, the file holds " + std::to_string(whole));
  }
  if (!exclusive) return;
  // Set early because WriteEndMark and WriteHeaderBytes write through desc.FileHandle, which
  // OpenDbf fills in only after this call.
  desc.FileHandle = h;
  if (torn) Eng().Fs->Truncate(h, RecordOffset(desc, whole + 1));
  // The mark goes where the torn bytes began, and the header is written only if that worked. The
  // codes are not passed on: the open succeeds with the corrected count in memory, as it does for
  // a table that could be opened only for reading.
  if (WriteEndMark(desc) == 0) WriteHeaderBytes(desc);
}

}  // namespace

int32_t WholeRecords(const TableDesc& desc, uint64_t file_size) {
  // The zero test guards the division below. A 165-byte file with a 97-byte header and 20-byte
  // records gives 68 / 20 = 3; the 8 bytes left over do not count.
  if (desc.RecLen == 0 || file_size <= desc.HeaderLen) return 0;
  const uint64_t n = (file_size - desc.HeaderLen) / desc.RecLen;
  return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
}

uint16_t WriteCountAndEndMark(TableDesc& desc) {
  // The mark goes first: a stop between the two writes leaves a header that lags behind the
  // records, which ReconcileCount puts right at the next open.
  if (uint16_t rc = WriteEndMark(desc)) return rc;
  return WriteHeaderBytes(desc);
}

bool OpenDbf(TableDesc& desc, uint8_t mode) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  desc.Path = DefaultExtension(desc.Path, "DBF");
  os::FileHandle h = kNoFile;
  desc.ReadOnlyCause = 0;
  if (uint16_t rc = e.Fs->Open(desc.Path, mode, &h)) {
    // A table on read-only media (a backup, a CD) is still read.
    if (!os::IsNotWritable(rc) || e.Fs->Open(desc.Path, os::kModeReadShared, &h) != 0) {
      return FailOpen(desc, kNoFile, rc, "Failure to open " + desc.Path + " [USE/OpenDbf]");
    }
    // Keeps why writing was refused; it stays 0 for a table opened as asked.
    desc.ReadOnlyCause = rc;
  }
  uint64_t file_size = 0;
  if (uint16_t rc = e.Fs->Size(h, &file_size)) {
    return FailOpen(desc, h, rc, "Error reading " + desc.Path + " [Use/OpenDbf]");
  }
  size_t done = 0;
  if (uint16_t rc = e.Fs->ReadAt(h, 0, desc.Header.data(), dbf::kPrologSize, &done)) {
    return FailOpen(desc, h, rc, "Error reading " + desc.Path + " [Use/OpenDbf]");
  }
  if (done < dbf::kPrologSize) {
    return FailOpen(desc, h, 210,
                    desc.Path + kNotDbase + " (Prolog is less than 32 bytes) [USE/OpenDBF]");
  }
  const uint8_t v = desc.Header[dbf::kVersionOffset];
  const uint8_t layout = v & dbf::kVersionLayoutMask;
  bool accepted = (e.AcceptVersion != 0 && v == e.AcceptVersion) ||
                  (e.AcceptMemoVersion != 0 && v == e.AcceptMemoVersion) || layout == 2 ||
                  layout == 3;
  if (!accepted) {
    return FailOpen(desc, h, 210, desc.Path + kNotDbase + "(Invalid version byte)+ [USE/OpenDBF]");
  }
  desc.Dbase2 = false;
  // Once either accept byte is set, the dBASE II layout is never chosen, and a version byte with
  // layout 2 is read as dBASE III.
  bool dbase2 = e.AcceptVersion == 0 && e.AcceptMemoVersion == 0 && layout == 2;
  // The chosen reader has already closed the file and reported, so nothing is left to do on false.
  if (!(dbase2 ? OpenDbase2(desc, h, file_size) : OpenDbase3(desc, h))) return false;

  // The same test of the sharing bits as in the file system's Open: 0x42 & 0x70 is 0x40, shared;
  // 0x12 & 0x70 is 0x10, exclusive.
  ReconcileCount(desc, h, file_size, (mode & 0x70) != 0x40);
  desc.FileHandle = h;
  desc.CodePage =
      TableCodePage(desc.Path, desc.Dbase2 ? 0 : desc.Header[dbf::kLanguageDriverOffset]);
  // Uses the reconciled count, not the header's. Record 1 becomes current but is not read here:
  // RecBuf still holds its fill bytes. An empty table stands at both ends with record number 0.
  if (desc.RecordCount > 0) {
    desc.RecordNo = 1;
    desc.AtEof = desc.AtBof = false;
  } else {
    desc.RecordNo = 0;
    desc.AtEof = desc.AtBof = true;
  }
  return true;
}

bool CreateDbf(TableDesc& desc, std::string_view name_in, std::vector<FieldEntry>& defs) {
  EngineState& e = Eng();
  // Copied before desc is reset, because name_in may view text inside desc that the reset would
  // destroy.
  const std::string name(name_in);
  desc = TableDesc{};
  e.ErrCode = 0;
  if (defs.empty() || defs.size() > dbf::kMaxFields) {
    SetError(kErrInvalidParameter, "Invalid number of fields [CreateDbf(" + name + ")]");
    return false;
  }
  const size_t n = defs.size();
  desc.NumFields = static_cast<uint8_t>(n);
  const size_t header_len = dbf::kFieldDescSize * (n + 1) + 1;
  std::vector<uint8_t> block;
  try {
    block.assign(header_len, 0);
  } catch (const std::bad_alloc&) {
    SetError(kErrNoMemory, "CreateDBF[" + name + "]");
    return false;
  }
  block[dbf::kFieldDescSize * (n + 1)] = dbf::kHeaderTerminator;
  dbf::Put16(&block[dbf::kHeaderLenOffset], static_cast<uint16_t>(header_len));
  uint32_t rec_len = 1;
  bool failed = false;
  for (size_t i = 0; i < n && !failed; ++i) {
    FieldEntry& def = defs[i];
    // Blanks on the right go first, then the cut, then blanks on the left; leading blanks
    // therefore use up part of the allowed length.
    std::string fname = LTrim(RTrim(def.Name).substr(0, dbf::kMaxFieldName));
    if (fname.empty()) {
      SetError(kErrInvalidParameter, "Empty field name [CreateDbf(" + name + ")]");
      failed = true;
      break;
    }
    for (char& c : fname) c = UpperAsciiChar(c);
    char type = UpperAsciiChar(def.Type);
    uint8_t len = def.Len;
    uint8_t dec = def.Dec;
    // These types have fixed widths, so the caller's length is overruled; decimals are kept only
    // for N and F.
    if (type == 'L') len = 1;
    if (type == 'M') len = 10;
    if (type == 'D') len = 8;
    if (type != 'N' && type != 'F') dec = 0;
    if ((type == 'C' || type == 'N' || type == 'F') && len == 0) {
      // Only the code is set here; the message follows after the loop. The rest of this round
      // still runs, and the loop then stops at its condition.
      e.ErrCode = kErrInvalidFieldType;
      failed = true;
    }
    if (!ValidType(type)) {
      e.ErrCode = kErrInvalidFieldType;
      failed = true;
    }
    if (type == 'M') desc.HasMemo = true;
    uint8_t* p = &block[dbf::kFieldDescSize * (i + 1)];
    for (size_t k = 0; k < fname.size(); ++k)
      p[dbf::kFieldNameOffset + k] = static_cast<uint8_t>(fname[k]);
    p[dbf::kFieldTypeOffset] = static_cast<uint8_t>(type);
    p[dbf::kFieldLenOffset] = len;
    p[dbf::kFieldDecOffset] = dec;
    rec_len += len;
    // The caller's definitions are changed to what was stored: a name " city " of type c comes
    // back as "CITY" and C.
    def.Name = fname;
    def.Type = type;
    def.Len = len;
    def.Dec = dec;
  }
  if (failed) {
    SetError(kErrInvalidFieldType, "Invalid dBASE field definition [CreateDBF]");
    return false;
  }
  block[dbf::kVersionOffset] = desc.HasMemo ? dbf::kVersionMemo : dbf::kVersionPlain;
  block[dbf::kLanguageDriverOffset] = kLanguageDriver437;
  dbf::Put16(&block[dbf::kRecLenOffset], static_cast<uint16_t>(rec_len));

  desc.Path = DefaultExtension(name, "DBF");
  desc.HeaderLen = static_cast<uint16_t>(header_len);
  desc.RecLen = static_cast<uint16_t>(rec_len);
  os::FileHandle h = kNoFile;
  // Create empties an existing table, so it comes after all checks on the definitions; a bad
  // definition leaves the old file alone.
  if (uint16_t rc = e.Fs->Create(desc.Path, &h)) {
    SetError(rc, "Error writing " + name + ". [CreateDbf]");
    return false;
  }
  if (uint16_t rc = Eng().Fs->WriteAt(h, 0, block.data(), block.size())) {
    e.Fs->Close(h);
    e.Fs->Remove(desc.Path);
    SetError(rc, "Error writing " + name + ". [CreateDbf]");
    return false;
  }
  desc.FileHandle = h;
  // Makes CloseQuietly finish the file: it adds today's date and count 0 to the header and puts
  // the end mark behind it. Two fields give a 97-byte header and a 98-byte file.
  desc.FileState = kFileAppended;
  desc.RecordCount = 0;
  // WriteHeaderBytes writes from desc.Header, so the prolog must be copied there before the close.
  std::copy(block.begin(), block.begin() + dbf::kPrologSize, desc.Header.begin());
  // The table is closed when this function returns; desc keeps its path and lengths but no handle,
  // buffer or fields.
  if (uint16_t close_rc = CloseQuietly(desc)) {
    e.Fs->Remove(desc.Path);
    SetError(close_rc, "File:  " + desc.Path + " [CloseDbf(" + desc.Path + ")]");
    return false;
  }
  if (!desc.HasMemo) return true;

  // The empty memo file: next free block 1, end-of-file mark at 512.
  const std::string memo = ForceExtension(desc.Path, "DBT");
  std::vector<uint8_t> memo_bytes(dbf::kMemoFileSize, 0);
  memo_bytes[0] = 1;
  memo_bytes[dbf::kMemoFileSize - 1] = dbf::kEndOfFileMark;
  os::FileHandle mh = kNoFile;
  if (uint16_t mrc = e.Fs->Create(memo, &mh)) {
    // A table with memo fields is of no use without its memo file, so the finished table is
    // removed as well.
    e.Fs->Remove(desc.Path);
    SetError(mrc, "Cannot create memo file " + memo + " [CreateDbf]");
    return false;
  }
  uint16_t mrc = Eng().Fs->WriteAt(mh, 0, memo_bytes.data(), memo_bytes.size());
  // Closed whether or not the write worked; the write's code wins if both fail.
  uint16_t crc = e.Fs->Close(mh);
  if (mrc == 0) mrc = crc;
  if (mrc) {
    e.Fs->Remove(memo);
    e.Fs->Remove(desc.Path);
    SetError(mrc, memo + " [CreateDbf]");
    return false;
  }
  return true;
}

bool CreateDbf(std::string_view name, std::vector<FieldEntry>& defs) {
  TableDesc desc;
  return CreateDbf(desc, name, defs);
}

bool WriteHeader(TableDesc& desc) {
  EngineState& e = Eng();
  e.ErrCode = WriteHeaderBytes(desc);
  // Unlike the other functions here, this one stores the bare code without a text and goes to
  // HaltOnError while errors are shown.
  if (e.ErrCode && e.ShowErrors) HaltOnError();
  return e.ErrCode == 0;
}

bool CommitDbf(TableDesc& desc) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (desc.FileState == kFileRewritten || desc.FileState == kFileAppended) {
    // The mark is written only after the header went out, so a failed header write keeps its own
    // code.
    if (WriteHeader(desc) && desc.FileState == kFileAppended) {
      if (uint16_t rc = WriteEndMark(desc)) {
        desc.FileState = kFileUnchanged;
        SetError(rc, "File:  " + desc.Path + " [CommitDbf]");
        return false;
      }
    }
  }
  desc.FileState = kFileUnchanged;
  // Runs for an unchanged table too, so that records written earlier through this handle become
  // durable.
  if (e.ErrCode == 0) FlushFile(desc.FileHandle);
  return e.ErrCode == 0;
}

bool CloseDbf(TableDesc& desc) {
  Eng().ErrCode = 0;
  const std::string path = desc.Path;
  // The table counts as closed even on failure, so calling again would neither retry nor report
  // anything.
  if (uint16_t rc = CloseQuietly(desc)) {
    SetError(rc, "File:  " + path + " [CloseDbf(" + path + ")]");
    return false;
  }
  return true;
}

bool FlushFile(os::FileHandle file) {
  if (uint16_t rc = Eng().Fs->Flush(file)) {
    SetError(rc, "Unable to flush file [FlushFile]");
    return false;
  }
  return true;
}

}  // namespace kelvane
