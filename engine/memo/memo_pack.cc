#include "engine/memo/memo_pack.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_layout.h"
#include "engine/os/dos_errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/navigation.h"
#include "engine/table/pack.h"
#include "engine/table/pack_commit.h"
#include "engine/table/record_image.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

// One memo reference to rewrite once the new file is complete.
struct Reference {
  uint64_t offset;  // of the field in the table file
  std::string old_text;
  std::string new_text;
};

// The block number a memo field's text holds; 0 when it is not a whole
// positive number.
int64_t BlockOf(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return 0;
  size_t b = text.find_last_not_of(' ');
  std::string t = text.substr(a, std::min<size_t>(b - a + 1, 10));
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string RightAligned(int64_t n, size_t width) {
  std::string s = std::to_string(n);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s.substr(s.size() - width);
}

class Packer {
 public:
  Packer(WorkArea& area, MemoDesc& desc, os::FileHandle table, int32_t records)
      : a_(area), d_(desc), fs_(*Eng().Fs), name_(MemoName()), table_(table), records_(records) {}

  // Writes the packed memo file under its scratch name and rewrites the
  // references in the table file; false with the error set and the scratch
  // file removed.
  bool Run(FileSwap* swap);
  uint16_t BadReferenceCode() const { return bad_ref_code_; }
  const std::string& BadReferenceText() const { return bad_ref_text_; }

 private:
  bool Fail(uint16_t code, const std::string& text) {
    if (!failed_) SetMemoError(code, text);
    failed_ = true;
    return false;
  }
  bool WriteTemp(const void* data, size_t n);
  bool CopyMemo(int64_t b, int32_t r, int64_t* n);
  bool Collect();
  bool FinishTemp();
  bool Rewrite();
  void DropTemp();

  WorkArea& a_;
  MemoDesc& d_;
  os::FileSystem& fs_;
  const std::string name_;
  const os::FileHandle table_;
  const int32_t records_;
  std::string temp_;
  os::FileHandle th_ = os::kNoFile;
  uint64_t temp_size_ = 0;
  uint64_t memo_size_ = 0;
  std::vector<Reference> refs_;
  bool failed_ = false;
  uint16_t bad_ref_code_ = 0;
  std::string bad_ref_text_;
};

bool Packer::WriteTemp(const void* data, size_t n) {
  if (uint16_t rc = fs_.WriteAt(th_, temp_size_, data, n)) return Fail(rc, name_);
  temp_size_ += n;
  return true;
}

// Copies the memo at block b of the old file to the end of the temporary
// file; *n := its new block (0 when b lies outside the old file).
bool Packer::CopyMemo(int64_t b, int32_t r, int64_t* n) {
  static const uint8_t kZeros[dbt::kBlockSize] = {};
  if (temp_size_ % dbt::kBlockSize != 0) {
    if (!WriteTemp(kZeros, dbt::kBlockSize - temp_size_ % dbt::kBlockSize)) return false;
  }
  *n = 0;
  if (uint64_t(b) * dbt::kBlockSize >= memo_size_ - 1) {
    if (bad_ref_code_ == 0) {
      bad_ref_code_ = kErrInvalidMemoAddress;
      bad_ref_text_ = name_ + " Memo block # " + std::to_string(b) + " Record # " +
                      std::to_string(r) + " [PackMemo]";
    }
    return true;
  }
  *n = int64_t(temp_size_ / dbt::kBlockSize);
  uint64_t pos = uint64_t(b) * dbt::kBlockSize;
  uint8_t piece[dbt::kBlockSize];
  for (;;) {
    size_t got = 0;
    if (uint16_t rc = fs_.ReadAt(d_.MemoFile, pos, piece, sizeof piece, &got))
      return Fail(rc, name_);
    if (got == 0) {
      // A memo that never ends is copied to the end of the file and given
      // its end mark, so the new file holds a complete memo.
      return WriteTemp(dbt::kEndMark, dbt::kEndMarkSize);
    }
    pos += got;
    size_t count = got;
    for (size_t i = 0; i < got; ++i) {
      if (piece[i] == dbt::kEndOfMemo) {
        count = i + 1;
        break;
      }
    }
    if (!WriteTemp(piece, count)) return false;
    if (piece[count - 1] == dbt::kEndOfMemo) {
      // Copied up to its first end byte; the second byte of the end mark
      // follows, whatever the old file had there.
      const uint8_t second = dbt::kEndOfMemo;
      return WriteTemp(&second, 1);
    }
  }
}

bool Packer::Collect() {
  const TableDesc& t = a_.Dbf;
  std::string field;
  for (int32_t r = 1; r <= records_; ++r) {
    const uint64_t rec = uint64_t(t.HeaderLen) + uint64_t(r - 1) * t.RecLen;
    for (const FieldEntry& f : t.Fields) {
      if (f.Type != 'M') continue;
      field.assign(f.Len, ' ');
      size_t got = 0;
      const uint64_t at = rec + f.Offset;
      uint16_t rc = fs_.ReadAt(table_, at, field.data(), f.Len, &got);
      if (rc == 0 && got < f.Len) rc = os::kDiskReadError;
      if (rc != 0) return Fail(rc, t.Path + " [PackMemoFile]");
      const int64_t b = BlockOf(field);
      if (b <= 0) continue;
      int64_t n = 0;
      if (!CopyMemo(b, r, &n)) return false;
      refs_.push_back({at, field, RightAligned(n, f.Len)});
    }
  }
  return true;
}

bool Packer::FinishTemp() {
  const uint8_t end = dbt::kEndOfMemo;
  if (!WriteTemp(&end, 1)) return false;
  const uint32_t next = static_cast<uint32_t>(temp_size_ / dbt::kBlockSize + 1);
  if (uint16_t rc = WriteU32At(fs_, th_, dbt::kNextFreeOffset, next)) return Fail(rc, name_);
  if (uint16_t rc = fs_.Flush(th_)) return Fail(rc, name_);
  uint16_t rc = fs_.Close(th_);
  th_ = os::kNoFile;
  if (rc != 0) return Fail(rc, name_);
  return true;
}

// Writes the new references into the table file. It is the pack's own new
// copy of the table, so a failure needs no undo: the pack drops the copy.
bool Packer::Rewrite() {
  for (const Reference& ref : refs_) {
    if (ref.new_text == ref.old_text) continue;
    const uint16_t rc = fs_.WriteAt(table_, ref.offset, ref.new_text.data(), ref.new_text.size());
    if (rc != 0) return Fail(rc, a_.Dbf.Path + " [PackMemoFile]");
  }
  return true;
}

void Packer::DropTemp() {
  if (th_ != os::kNoFile) fs_.Close(th_);
  th_ = os::kNoFile;
  if (!temp_.empty()) fs_.Remove(temp_);
}

bool Packer::Run(FileSwap* swap) {
  uint64_t free_bytes = 0;
  if (uint16_t rc = fs_.Size(d_.MemoFile, &memo_size_)) return Fail(rc, name_ + " [PackMemoFile]");
  if (fs_.FreeSpace(d_.MemoPath, &free_bytes) == 0 && free_bytes < memo_size_) {
    return Fail(kErrMemoPackSpace, name_ + " [PackMemoFile]");
  }
  temp_ = PackedMemoName(a_.Dbf.Path);
  if (uint16_t rc = fs_.Create(temp_, &th_)) {
    th_ = os::kNoFile;
    const std::string t = temp_;
    temp_.clear();  // not ours: never removed
    return Fail(rc, "Unable to create temporary file: " + t + " [PackMemoFile]");
  }
  static const uint8_t kHeader[dbt::kBlockSize] = {};
  const bool ok = WriteTemp(kHeader, sizeof kHeader) && Collect() && FinishTemp() && Rewrite();
  if (!ok) {
    DropTemp();
    return false;
  }
  swap->scratch = temp_;
  swap->target = NameOnDisk(d_.MemoPath);
  return true;
}

// Reads the current record again so buffer and image hold the new references.
void RereadCurrent(WorkArea& a) {
  const int32_t n = a.Dbf.RecordNo;
  if (n >= 1 && n <= a.Dbf.RecordCount && GetDbfRecord(a.Dbf, n)) RecordToImage(a);
}

}  // namespace

bool WritePackedMemo(os::FileHandle table, int32_t records, FileSwap* swap) {
  EngineState& e = Eng();
  ErrorsHidden hidden;
  bool ok = !MemoCheck("PackMemoFile");
  if (ok) {
    MemoDesc& d = *CurrentMemoDesc();
    e.ErrCode = 0;
    Packer packer(*CurrentWorkArea(), d, table, records);
    ok = packer.Run(swap);
    d.PackFault = ok ? packer.BadReferenceCode() : 0;
    d.PackFaultText = ok ? packer.BadReferenceText() : std::string();
  }
  return ok;
}

bool ReopenPackedMemo() {
  EngineState& e = Eng();
  ErrorsHidden hidden;
  bool ok = !MemoCheck("PackMemoFile");
  if (ok) {
    WorkArea& a = *CurrentWorkArea();
    MemoDesc& d = *CurrentMemoDesc();
    // The old file is gone from the directory; its descriptor goes too.
    d.MemoLocked = false;
    if (d.MemoFile != os::kNoFile) d.Fs->Close(d.MemoFile);
    d.MemoFile = os::kNoFile;
    os::FileHandle h = os::kNoFile;
    if (uint16_t rc = e.Fs->Open(d.MemoPath, MemoOpenMode(), &h)) {
      const std::string path = d.MemoPath;
      a.MemoData.reset();
      SetMemoError(rc, "Memo file not found: " + path + " [PackMemoFile]");
      ok = false;
    } else {
      d.MemoFile = h;
      d.Fs = e.Fs;
      if (d.PackFault != 0) {
        SetMemoError(d.PackFault, d.PackFaultText);
        ok = false;
      }
      d.PackFault = 0;
      d.PackFaultText.clear();
    }
    RereadCurrent(a);
  }
  return ok;
}

bool PackMemoFile() {
  EngineState& e = Eng();
  ErrorsHidden hidden;
  bool ok = !MemoCheck("PackMemoFile");
  if (ok) {
    e.ErrCode = 0;
    ok = PackMemosOnly();
  }
  if (!ok && hidden.Restore()) HaltOnError();
  return ok;
}

}  // namespace kelvane
