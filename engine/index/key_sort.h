// The external sort of an index build: sort records (key bytes, then the
// record number) collected in a pool, written as sorted runs to a temporary
// file when the pool is full, and merged back in key order.
#pragma once

#include <cstdint>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/engine_state.h"
#include "engine/index/keys.h"
#include "engine/os/file_system.h"

namespace kelvane::keysort {

// Sort records: key bytes then the record number, compared by key with the
// index's rule, then by record number.
struct SortSpec {
  char type;
  int key_len;
  int rec_size;  // key_len + 4
  bool Less(const uint8_t* a, const uint8_t* b) const {
    const int c = CompareKey(type, reinterpret_cast<const char*>(a),
                             reinterpret_cast<const char*>(b), key_len);
    if (c != 0) return c < 0;
    return Get32(a + key_len) < Get32(b + key_len);
  }
};

// Sorted runs on a temporary file.
struct RunFile {
  std::string path;
  os::FileHandle fh = os::kNoFile;
  uint64_t size = 0;
  std::vector<std::pair<uint64_t, uint64_t>> runs;  // offset, bytes
  ~RunFile() {
    if (fh != os::kNoFile) Eng().Fs->Close(fh);
    if (!path.empty()) Eng().Fs->Remove(path);
  }
};

// Collected sort records of one run.
struct Pool {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> order;  // record offsets / rec_size, sorted
};

// A sort item: the first 8 key bytes as an integer of the same order
// (character keys big-endian; numbers with the sign folded so that the
// integer order is the numeric order), and the record's place in the pool.
struct SortItem {
  uint64_t prefix;
  uint32_t idx;
};

// A cursor over one run, read through its own buffer.
struct Cursor {
  uint64_t pos = 0, end = 0;
  std::vector<uint8_t> buf;
  size_t at = 0, have = 0;
  const uint8_t* Current() const { return buf.data() + at; }
};

// The pool's records in sort order (p.order).
void SortPool(Pool& p, const SortSpec& s);

// Sorts the pool and appends it to the run file as one run (the file made
// in `dir` on the first run); the pool is empty afterwards. Aborts the build
// on a failure.
void WriteRun(RunFile& rf, Pool& p, const SortSpec& s, const std::string& dir);

// Reads the next records of the cursor's run into its buffer; false at the
// end of the run. Aborts the build on a failure.
bool Refill(Cursor& c, os::FileHandle fh, int rec_size);

// Hands every sort record of the runs to `take` in key order: a merge of
// the runs through a heap, each run read through its own share of `budget`.
template <class Take>
void MergeRuns(RunFile& runs, const SortSpec& spec, uint64_t budget, Take&& take) {
  const size_t share =
      std::max<size_t>(size_t(spec.rec_size) * 16, static_cast<size_t>(budget / runs.runs.size()));
  std::vector<Cursor> cursors(runs.runs.size());
  for (size_t i = 0; i < cursors.size(); ++i) {
    cursors[i].pos = runs.runs[i].first;
    cursors[i].end = runs.runs[i].first + runs.runs[i].second;
    cursors[i].buf.resize(share / spec.rec_size * spec.rec_size);
    Refill(cursors[i], runs.fh, spec.rec_size);
  }
  auto greater = [&](size_t x, size_t y) {
    return spec.Less(cursors[y].Current(), cursors[x].Current());
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
  for (size_t i = 0; i < cursors.size(); ++i) {
    if (cursors[i].have > 0) heap.push(i);
  }
  while (!heap.empty()) {
    const size_t i = heap.top();
    heap.pop();
    Cursor& c = cursors[i];
    take(c.Current());
    c.at += spec.rec_size;
    if (c.at >= c.have && !Refill(c, runs.fh, spec.rec_size)) continue;
    heap.push(i);
  }
}

}  // namespace kelvane::keysort
