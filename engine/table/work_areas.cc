#include "engine/table/work_areas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/os/dos_errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack_commit.h"
#include "engine/table/record_image.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

// Two table paths name the same file. Letter case is ignored, since the seam
// opens a name that differs only in case.
bool SamePath(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperName(a[i]) != UpperName(b[i])) return false;
  }
  return true;
}

// The USE text: blanks at the ends removed, runs of blanks made one.
std::string Normalise(std::string_view text) {
  std::string out;
  for (char c : text) {
    // A blank is dropped at the start and after another blank, so at most one can be left at the
    // end for the loop below. "  a   b " becomes "a b".
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Closes the current area and reports `code`/`text` (USE failures).
bool FailUse(uint16_t code, const std::string& text) {
  {
    ErrorsHidden hidden;
    CloseArea();
  }
  SetError(code, text);
  return false;
}

// A table shared with other programs gets its header written back (the
// date after rewrites) under the append lock, with the count taken from the
// file right then: written without it, the count could land after another
// program's append had written a higher one. When the lock stays taken,
// that program is appending and writes the header itself.
void CommitSharedHeader(WorkArea& a) {
  EngineState& e = Eng();
  TableDesc& d = a.Dbf;
  if (a.Exclusive || !e.SharedMode) return;
  if (d.FileState != kFileRewritten && d.FileState != kFileAppended) return;
  constexpr int kAttempts = 20;
  const bool held = a.LockState == kLockAppend;
  bool locked = held;
  for (int i = 0; !locked && i < kAttempts; ++i) {
    locked = LockRegion(LockOp::kLock, d.FileHandle, kAppendByteOffset, 1) == 0;
    if (!locked) e.Fs->Sleep(1);
  }
  if (!locked) {
    d.FileState = kFileUnchanged;
    return;
  }
  uint64_t size = 0;
  if (e.Fs->Size(d.FileHandle, &size) == 0) d.RecordCount = WholeRecords(d, size);
  {
    ErrorsHidden hidden;
    CommitDbf(d);
  }
  if (!held) LockRegion(LockOp::kUnlock, d.FileHandle, kAppendByteOffset, 1);
}

}  // namespace

bool Select(int n) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (n >= 1 && n <= kMaxUserAreas) {
    e.CurrentArea = static_cast<uint8_t>(n);
    return true;
  }
  if (n == 0) {
    for (int i = 1; i <= kMaxUserAreas; ++i) {
      if (!e.Areas[i]) {
        e.CurrentArea = static_cast<uint8_t>(i);
        return true;
      }
    }
    SetError(kErrInvalidParameter, "No free workarea available [Select(0)]");
    return false;
  }
  SetError(kErrInvalidParameter, "Invalid workarea selected = [Select(" + std::to_string(n) + ")]");
  return false;
}

int Area() {
  return Eng().CurrentArea;
}

bool USE(std::string_view text_in, uint8_t* buffer, uint16_t size) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  CloseArea();
  // The file name may be quoted (it keeps its blanks then); the words after
  // it are looked for in the rest only.
  std::string_view rest = text_in;
  const std::string file = TakeFileName(rest);
  const std::string options = Normalise(rest);
  if (file.empty() && options.empty()) return e.ErrCode == 0;
  e.ErrCode = 0;
  const std::string upper = " " + UpperName(options) + " ";
  const std::string shown = UpperName(Normalise(text_in));

  if (upper.find("LINKED LIST") != std::string::npos ||
      upper.find("VIRTUAL FILE") != std::string::npos) {
    SetError(kErrNotLinked, "[USE(" + shown + ",<@Buffer>,<size>)]");
    return false;
  }
  if ((buffer == nullptr) != (size == 0)) {
    SetError(kErrInvalidParameter,
             "Buffer is NIL or size is zero, attempting to open " + shown + " [USE]");
    return false;
  }
  bool exclusive = upper.find(" EXCLUSIVE") != std::string::npos;
  std::string alias;
  if (size_t at = upper.find(" ALIAS "); at != std::string::npos) {
    alias = upper.substr(at + 7, 10);
    alias = alias.substr(0, alias.find(' '));
  }
  std::string path = ExpandPath(file);
  if (alias.empty()) alias = UpperName(BaseName(path)).substr(0, 10);
  path = DefaultExtension(path, "DBF");

  for (int i = 1; i <= kMaxUserAreas; ++i) {
    if (i != e.CurrentArea && e.Areas[i] && SamePath(e.Areas[i]->Dbf.Path, path)) {
      SetError(kErrFileInUse, "File: " + path + " is already in use. [USE]");
      return false;
    }
  }

  uint8_t mode;
  if (e.DefaultOpenMode == os::kModeExclusive) exclusive = true;
  mode = exclusive ? os::kModeExclusive : e.DefaultOpenMode;
  if (!e.SharedMode) {
    exclusive = true;
    mode = os::kModeCompat;
  }
  if (e.OpenModeOverride != -1) mode = static_cast<uint8_t>(e.OpenModeOverride & 0xFF);

  TableDesc desc;
  desc.Path = path;
  // A pack an ended program left is finished or undone first: the table
  // must never be seen with the memo file or indexes of the other side.
  if (!FinishInterruptedPack(path)) return false;
  if (!OpenDbf(desc, mode)) return false;

  WorkAreaPtr area;
  try {
    area = MakeWorkArea();
  } catch (const std::bad_alloc&) {
    {
      ErrorsHidden hidden;
      CloseDbf(desc);
    }
    SetError(kErrNoMemory, "[USE(" + file + ",<@Buffer>,<size>)]");
    return false;
  }
  area->Dbf = std::move(desc);
  area->Alias = alias;
  area->Exclusive = exclusive;
  e.Areas[e.CurrentArea] = std::move(area);
  WorkArea& a = *e.Areas[e.CurrentArea];

  const size_t image_size = RecordImageSize(a);
  if (buffer == nullptr) {
    if (image_size > 0xFFFF) {
      return FailUse(kErrInvalidSize,
                     "Database record/buffer size mismatch: " + a.Dbf.Path + " [USE()]\n\r" +
                         "Record Size=" + std::to_string(image_size) + ", Buffer Size=0");
    }
    try {
      a.OwnImage.assign(image_size, 0);
    } catch (const std::bad_alloc&) {
      return FailUse(kErrNoMemory, "[USE(" + file + ",Nil,0)]");
    }
    a.Image = a.OwnImage.data();
    a.ImageSize = static_cast<uint16_t>(image_size);
    a.OwnsImage = true;
    size = a.ImageSize;
  } else if (image_size != size) {
    return FailUse(kErrInvalidSize, "Database record/buffer size mismatch: " + a.Dbf.Path +
                                        " [USE()]\n\r" +
                                        "Record Size=" + std::to_string(image_size) +
                                        ", Buffer Size=" + std::to_string(size));
  } else {
    a.Image = buffer;
    a.ImageSize = size;
  }

  for (int i = 1; i <= kMaxUserAreas; ++i) {
    if (i != e.CurrentArea && e.Areas[i] && e.Areas[i]->Alias == alias) {
      return FailUse(kErrInvalidParameter, "Alias name \"" + alias + "\" already in use. [USE]");
    }
  }

  if (a.Dbf.RecordCount > 0) {
    if (!GoTop()) {
      uint16_t code = e.ErrCode;
      std::string why = e.ErrText;
      return FailUse(code, why);
    }
  } else {
    std::memset(a.Image, 0, a.ImageSize);
    BlankRecord(a);
    a.Dbf.AtEof = a.Dbf.AtBof = true;
  }

  try {
    a.SavedImage.assign(a.ImageSize, 0);
  } catch (const std::bad_alloc&) {
    return FailUse(kErrNoMemory, "[USE(" + file + ",<@Buffer>," + std::to_string(size) + ")]");
  }

  if (a.Dbf.HasMemo && e.Hooks.memo.OpenMemoFile) {
    e.ErrCode = 0;
    e.Hooks.memo.OpenMemoFile(PathWithoutExtension(a.Dbf.Path));
    if (e.ErrCode != 0) {
      return FailUse(e.ErrCode, "Problem with memo [USE(" + file + ",<@Buffer>," +
                                    std::to_string(size) + ")]");
    }
  }
  e.ErrCode = 0;
  return true;
}

bool CloseArea() {
  EngineState& e = Eng();
  WorkArea* a = CurrentWorkArea();
  if (!a) return true;
  FirstError first;
  IndexHooks& ix = e.Hooks.index;
  if (ix.HasOpenIndexes && ix.CloseAllIndexes && ix.HasOpenIndexes()) {
    ix.CloseAllIndexes();
    first.Note();
  }
  RefreshCount(*a);
  CommitSharedHeader(*a);
  Unlock();
  first.Note();
  std::vector<uint8_t>().swap(a->SavedImage);
  if (a->Dbf.HasMemo && e.Hooks.memo.CloseMemoFile) {
    e.Hooks.memo.CloseMemoFile();
    first.Note();
  }
  if (a->Filter) {
    if (e.Hooks.expr.FreeExpr) e.Hooks.expr.FreeExpr(a->Filter);
    a->Filter = nullptr;
  }
  CloseDbf(a->Dbf);
  first.Note();
  e.Areas[e.CurrentArea].reset();
  first.Restore();
  return e.ErrCode == 0;
}

bool CloseAreaAt(int n) {
  EngineState& e = Eng();
  // A slot number out of range has nothing to close and counts as success.
  if (n < 1 || n > kMaxAreas) return true;
  uint8_t current = e.CurrentArea;
  e.CurrentArea = static_cast<uint8_t>(n);
  bool ok = CloseArea();
  e.CurrentArea = current;
  return ok;
}

bool CloseAll() {
  EngineState& e = Eng();
  FirstError first;
  for (int i = 1; i <= kMaxUserAreas; ++i) {
    e.CurrentArea = static_cast<uint8_t>(i);
    CloseArea();
    first.Note();
  }
  e.CurrentArea = 1;
  first.Restore();
  return e.ErrCode == 0;
}

std::string AreaAlias() {
  WorkArea* a = CurrentWorkArea();
  return a ? a->Alias : std::string();
}

std::string DbfName() {
  WorkArea* a = CurrentWorkArea();
  return a ? a->Dbf.Path : std::string();
}

bool IsExclusive() {
  WorkArea* a = CurrentWorkArea();
  // An empty slot answers true.
  return !a || a->Exclusive;
}

uint16_t ReopenDbf(bool exclusive) {
  EngineState& e = Eng();
  WorkArea* a = CurrentWorkArea();
  if (!a) return os::kDosInvalidHandle;
  if (a->Exclusive && !a->ReopenedExclusive) return os::kDosAccessDenied;
  if (a->Dbf.ReadOnlyCause != 0) return a->Dbf.ReadOnlyCause;
  // Nothing written may wait in the header while the file is closed.
  if (a->Dbf.FileState == kFileRewritten || a->Dbf.FileState == kFileAppended) {
    ErrorsHidden hidden;
    if (!CommitDbf(a->Dbf)) return e.ErrCode;
  }
  const uint8_t old_mode = a->Exclusive ? os::kModeExclusive : e.DefaultOpenMode;
  const uint8_t new_mode = exclusive ? os::kModeExclusive : e.DefaultOpenMode;
  e.Fs->Close(a->Dbf.FileHandle);
  a->Dbf.FileHandle = os::kNoFile;
  os::FileHandle h = os::kNoFile;
  uint16_t rc = e.Fs->Open(a->Dbf.Path, new_mode, &h);
  if (rc == 0) {
    a->Dbf.FileHandle = h;
    a->ReopenedExclusive = exclusive;
    a->Exclusive = exclusive;
    // Other programs may have appended while the file was shared.
    uint64_t size = 0;
    if (e.Fs->Size(h, &size) == 0) {
      a->Dbf.RecordCount = std::max(a->Dbf.RecordCount, WholeRecords(a->Dbf, size));
    }
    return 0;
  }
  // Back to the previous mode. Should even that fail (another program took
  // the file in between), the area stays open without a file: every read
  // and write then fails with 6 until it is closed.
  if (e.Fs->Open(a->Dbf.Path, old_mode, &h) == 0) a->Dbf.FileHandle = h;
  return rc;
}

}  // namespace kelvane
