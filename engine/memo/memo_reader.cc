/*
 * Turns the bytes of a stored memo into lines, a short value or raw text. GetMemo reads piece by
 * piece and hands finished lines to LineScanner, which fills the engine-wide LineCache.
 * ReadMemoLines creates that cache first and copies the lines out afterwards, while ReadMemoValue
 * reaches GetMemo through a MemoStream, whose Close frees the cache. ReadMemoBytes uses neither
 * the cache nor its line rules.
 */
#include "engine/memo/memo_reader.h"

#include <cstring>

#include "engine/base/errors.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_layout.h"
#include "engine/memo/memo_state.h"
#include "engine/memo/memo_stream.h"
#include "engine/table/navigation.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

// Scanner state of one GetMemo run.
struct LineScanner {
  MemoEngineState& m;
  int limit;
  int k = 1;              // the number of the next line to store
  bool dropping = false;  // past the last slot: lines are dropped
  bool stopped = false;   // storing stopped the reading
  std::string line;

  // Stores the finished line in slot k and sets LineCount to the next number, one too high until
  // the end of GetMemo lowers it. With limit 2 the third line end finds k = 3 and stops the scan,
  // so that line is read but not kept.
  void Store() {
    if (limit > 0 && k > limit) {
      stopped = true;
      return;
    }
    if (k > dbt::kMaxLines) dropping = true;
    if (!dropping) {
      try {
        (*m.LineCache)[k - 1] = line;
      } catch (const std::bad_alloc&) {
        SetMemoError(kErrNoMemory, "Reading memo field in " + MemoName());
        stopped = true;
        return;
      }
      ++k;
      m.LineCount = static_cast<int16_t>(k);
    }
    line.clear();
  }
};

}  // namespace

bool GetMemo(int32_t block, int limit) {
  MemoEngineState& m = MemoState();
  EmptyLineCache();
  m.LineCount = 1;
  m.BlocksLastRead = 0;
  if (block == 0) return true;
  MemoDesc* d = CurrentMemoDesc();
  const std::string name = MemoName();
  if (!d || !m.LineCache) {
    SetMemoError(kErrNoMemoField, DbfName() + " No Memo Field [GetMemo]");
    return false;
  }
  os::FileSystem& fs = *Eng().Fs;
  uint64_t size = 0;
  if (uint16_t rc = fs.Size(d->MemoFile, &size)) {
    SetMemoError(rc, name);
    return false;
  }
  // The sign test comes before the cast, which would turn a negative block into a huge number, and
  // the zero test keeps size - 1 from wrapping. With 1024 bytes, block 1 passes (512 < 1023) and
  // block 2 fails (1024 >= 1023).
  if (block < 0 || size == 0 || uint64_t(block) * dbt::kBlockSize >= size - 1) {
    SetMemoError(kErrInvalidMemoAddress,
                 name + " Record # " + std::to_string(RecNo()) + " [GetMemo]");
    return false;
  }
  LineScanner scan{m, limit, 1, false, false, {}};
  uint64_t pos = uint64_t(block) * dbt::kBlockSize;
  // Kept outside the read loop because a line end may straddle two pieces: a CR as the last byte
  // of one makes the first byte of the next be skipped.
  bool skip_next = false;
  bool ended = false;
  uint32_t reads = 0;
  uint8_t piece[dbt::kBlockSize];
  while (!ended && !scan.stopped) {
    size_t got = 0;
    uint16_t rc = fs.ReadAt(d->MemoFile, pos, piece, sizeof piece, &got);
    ++reads;
    if (rc != 0) {
      SetMemoError(rc, name);
      return false;
    }
    if (got == 0) {
      // The end of the file without an end byte: what was read of the last
      // line is kept.
      if (!scan.line.empty()) scan.Store();
      break;
    }
    pos += got;
    for (size_t i = 0; i < got && !ended && !scan.stopped; ++i) {
      const uint8_t c = piece[i];
      // The byte after a line end is discarded whatever it is, but an end byte there still ends
      // the memo, without storing another line.
      if (skip_next) {
        skip_next = false;
        if (c == dbt::kEndOfMemo) ended = true;
        continue;
      }
      if (c == dbt::kCR || c == dbt::kSoftReturn) {
        scan.Store();
        skip_next = true;
      } else if (c == dbt::kEndOfMemo) {
        scan.Store();
        ended = true;
      } else if (scan.line.size() < dbt::kMaxLineLen) {
        scan.line.push_back(static_cast<char>(c));
      }
    }
  }
  m.BlocksLastRead = reads;
  // Turns the next line number into a count: after three lines LineCount goes from 4 to 3, after
  // none it stays 1.
  if (m.LineCount > 1) --m.LineCount;
  return true;
}

bool ReadMemoLines(int32_t block, std::vector<std::string>* lines) {
  lines->clear();
  if (MemoCheck("GetMemo")) return false;
  if (!EnsureLineCache()) {
    SetMemoError(kErrNoMemory, "Reading memo field in " + MemoName());
    return false;
  }
  bool ok = GetMemo(block, 0);
  MemoEngineState& m = MemoState();
  if (ok) {
    for (int i = 1; i <= m.LineCount && i <= dbt::kMaxLines; ++i) {
      const auto& slot = (*m.LineCache)[i - 1];
      // An empty memo leaves LineCount at 1 with no text in slot 1; this test keeps that from
      // becoming an empty line in the list.
      if (!slot) break;
      lines->push_back(*slot);
    }
  }
  return ok;
}

std::string ReadMemoValue(int32_t block, size_t limit) {
  std::string value;
  if (block == 0) return value;
  MemoStream s;
  AssignMemo(s, block);
  if (!s.Bound()) return value;
  if (!s.Reset()) return value;
  std::string line;
  while (value.size() < limit && !s.Eof()) {
    if (!s.ReadLine(&line)) break;
    value.append(line, 0, limit - value.size());
  }
  s.Close();
  return value;
}

bool ReadMemoBytes(int32_t block, std::string* text) {
  text->clear();
  if (block == 0) return true;
  if (MemoCheck("ReadMemoBytes")) return false;
  MemoDesc& desc = *CurrentMemoDesc();
  os::FileSystem& fs = *desc.Fs;
  uint64_t size = 0;
  uint16_t rc = fs.Size(desc.MemoFile, &size);
  // A Size failure skips both this test and the loop, since each asks for rc == 0, and is reported
  // after the loop.
  if (rc == 0 && (block < 0 || uint64_t(block) * dbt::kBlockSize >= size)) {
    SetMemoError(kErrInvalidMemoAddress,
                 MemoName() + " Record # " + std::to_string(RecNo()) + " [ReadMemoBytes]");
    return false;
  }
  char piece[dbt::kBlockSize];
  for (uint64_t at = uint64_t(block) * dbt::kBlockSize; rc == 0 && at < size;
       at += dbt::kBlockSize) {
    size_t got = 0;
    rc = fs.ReadAt(desc.MemoFile, at, piece, sizeof piece, &got);
    if (rc != 0 || got == 0) break;
    const void* end = std::memchr(piece, dbt::kEndOfMemo, got);
    if (end) {
      text->append(piece, static_cast<size_t>(static_cast<const char*>(end) - piece));
      return true;
    }
    text->append(piece, got);
  }
  if (rc != 0) {
    SetMemoError(rc, MemoName() + " [ReadMemoBytes]");
    return false;
  }
  return true;
}

}  // namespace kelvane
