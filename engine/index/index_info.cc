// Reading what an index file holds without opening it, and registering
// the index engine's entry points with the table engine.
#include <cstring>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/index/index_manager.h"
#include "engine/index/index_search.h"
#include "engine/index/key_insert.h"
#include "engine/index/ndx_format.h"
#include "engine/index/semaphore.h"

namespace kelvane {

using namespace ndx;

// Clears *info first, so a failed call leaves only default values there. The error is recorded
// through SetError, and false tells the caller to look at it.
bool IndexInfo(std::string_view name, IndexInfoRec* info) {
  *info = IndexInfoRec{};
  if (RTrim(name).empty()) {
    SetError(kErrInvalidParameter,
             "Error reading index file: \n\r[IndexInfo(<>," + std::string(name) + ")]");
    return false;
  }
  const std::string file = DefaultExtension(std::string(name), "ndx");
  const std::string ctx = "Error reading index file: \n\r[IndexInfo(<>," + std::string(name) + ")]";
  os::FileHandle fh = os::kNoFile;
  if (uint16_t rc = Eng().Fs->Open(file, os::kModeShared, &fh)) {
    SetError(rc, ctx);
    return false;
  }
  uint8_t b[kBlockSize];
  size_t done = 0;
  uint16_t rc = Eng().Fs->ReadAt(fh, 0, b, kBlockSize, &done);
  // Closed before rc is examined, so neither the failure return nor the good one leaves a handle
  // open.
  Eng().Fs->Close(fh);
  // A read can succeed yet deliver less than a block when the file is too short; making that an
  // error keeps the unfilled bytes of b from being decoded below.
  if (rc == 0 && done != kBlockSize) rc = 30;
  if (rc != 0) {
    SetError(rc, ctx);
    return false;
  }
  const char* ex = reinterpret_cast<const char*>(b + kExprOffset);
  // Text that fills all 100 bytes has no terminating zero, hence the bounded length.
  info->expression.assign(ex, strnlen(ex, 100));
  info->keyLength = b[kKeyLenOffset];
  // The byte as stored; an opened index takes its type from the compiled expression instead, so
  // the two may differ.
  info->type = static_cast<char>(b[kTypeOffset]);
  info->unique = b[kUniqueOffset];
  const uint32_t count = Get32(b + kRecordCountOffset);
  // The count is accepted only beside its bitwise complement: 5 needs 0xFFFFFFFA, and two zero
  // fields fail. Without a match, recordCount and tableName keep their defaults and the call still
  // succeeds.
  if (Get32(b + kCountComplementOffset) == ~count) {
    info->recordCount = static_cast<int32_t>(count);
    const char* tn = reinterpret_cast<const char*>(b + kTableNameOffset);
    info->tableName.assign(tn, strnlen(tn, 12));
  }
  return true;
}

// Returns -1 when IndexInfo fails, with its error left set.
int32_t IndexRecordCount(std::string_view name) {
  IndexInfoRec info;
  if (!IndexInfo(name, &info)) return -1;
  return info.recordCount;
}

// The table engine reaches the index code through these pointers, so this must run before any hook
// is called.
void RegisterIndexEngine() {
  IndexHooks& h = Eng().Hooks.index;
  h.HasControllingIndex = &HasControllingIndex;
  h.SetReadSemaphoreProc = &SetReadSemaphoreProc;
  h.StayOutForWriters = &StayOutForWriters;
  h.FindFirstRec = &FindFirst;
  h.FindLastRec = &FindLast;
  h.FindNextRec = &FindNextRec;
  h.FindPriorRec = &FindPriorRec;
  h.IndexEof = &IndexEof;
  h.IndexBof = &IndexBof;
  h.SetIndexEof = &SetIndexEof;
  h.SetIndexBof = &SetIndexBof;
  h.SyncIndex = &SyncIndex;
  h.StoreCurrentKeys = &StoreCurrentKeys;
  h.SetLockSemaphoreProc = &SetLockSemaphoreProc;
  h.AcceptNewKeys = &AcceptNewKeys;
  h.CompareKeys = &CompareKeys;
  h.AppendNewKey = &AppendNewKey;
  h.CloseAllIndexes = &CloseAllIndexes;
  h.HasOpenIndexes = &HasOpenIndexes;
  h.Reindex = &Reindex;
  h.BuildPackedIndexes = &BuildPackedIndexes;
  h.ReopenIndexes = &ReopenIndexes;
  h.FoundFlag = &FoundFlag;
  IxState();
}

}  // namespace kelvane
