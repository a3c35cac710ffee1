/*
 * Orders the sort records of an index build without moving them, writes them out as runs and reads
 * the runs back piece by piece. WriteRun has SortPool order the pool by small prefix items,
 * appends the records in that order and notes the offset and length of the run. MergeRuns in the
 * header turns those extents into cursors, which Refill moves forward. The order made here must
 * agree with SortSpec::Less, because the merge compares the heads of runs sorted by prefix.
 */
#include "engine/index/key_sort.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_desc.h"
#include "engine/os/dos_errors.h"

namespace kelvane::keysort {
namespace {

uint64_t KeyPrefix(const uint8_t* key, const SortSpec& s) {
  if (s.type == 'C') {
    uint64_t v = 0;
    const int n = std::min(8, s.key_len);
    for (int i = 0; i < 8; ++i) v = (v << 8) | (i < n ? key[i] : 0);
    return v;
  }
  double d = GetDouble(key);
  if (d == 0) d = 0;  // -0 sorts with +0
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  // Negative numbers have all bits flipped, so a larger magnitude sorts lower; the others get the
  // top bit and land above them. Thus -1.0 (BFF0...0) becomes 400F...F and 1.0 (3FF0...0) becomes
  // BFF0...0.
  return (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
}

}  // namespace

void SortPool(Pool& p, const SortSpec& s) {
  const size_t n = p.bytes.size() / s.rec_size;
  const uint8_t* base = p.bytes.data();
  const int r = s.rec_size;
  std::vector<SortItem> items(n);
  for (size_t i = 0; i < n; ++i)
    items[i] = SortItem{KeyPrefix(base + i * r, s), static_cast<uint32_t>(i)};
  // The prefix covers 8 bytes: a 20-byte character key leaves 12 to compare, while a number is
  // covered whole.
  const int rest = s.type == 'C' ? s.key_len - 8 : 0;
  // Within a pool the place follows the record number.
  std::sort(items.begin(), items.end(), [&](const SortItem& a, const SortItem& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (rest > 0) {
      const int c = std::memcmp(base + size_t(a.idx) * r + 8, base + size_t(b.idx) * r + 8, rest);
      if (c != 0) return c < 0;
    }
    return a.idx < b.idx;
  });
  p.order.resize(n);
  for (size_t i = 0; i < n; ++i) p.order[i] = items[i].idx;
}

void WriteRun(RunFile& rf, Pool& p, const SortSpec& s, const std::string& dir) {
  SortPool(p, s);
  if (rf.fh == os::kNoFile) {
    if (uint16_t rc = Eng().Fs->CreateUnique(dir, &rf.path, &rf.fh)) AbortIndex(rc, " [MakeIndex]");
  }
  std::vector<uint8_t> out;
  constexpr size_t kStage = 64 * 1024;  // staged writes of a run
  out.reserve(kStage + s.rec_size);
  const uint64_t start = rf.size;
  auto flush = [&] {
    if (uint16_t rc = Eng().Fs->WriteAt(rf.fh, rf.size, out.data(), out.size()))
      AbortIndex(rc, " [MakeIndex]");
    rf.size += out.size();
    out.clear();
  };
  for (uint32_t i : p.order) {
    const uint8_t* rec = p.bytes.data() + size_t(i) * s.rec_size;
    out.insert(out.end(), rec, rec + s.rec_size);
    if (out.size() >= kStage) flush();
  }
  if (!out.empty()) flush();
  rf.runs.emplace_back(start, rf.size - start);
  p.bytes.clear();
  p.order.clear();
}

bool Refill(Cursor& c, os::FileHandle fh, int rec_size) {
  if (c.pos >= c.end) return false;
  // Whole records only, so that no record is split between two fills.
  const size_t cap = c.buf.size() / rec_size * rec_size;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(cap, c.end - c.pos));
  size_t done = 0;
  uint16_t rc = Eng().Fs->ReadAt(fh, c.pos, c.buf.data(), want, &done);
  if (rc == 0 && done != want) rc = os::kDosReadFault;
  if (rc != 0) AbortIndex(rc, " [MakeIndex]");
  c.pos += want;
  c.at = 0;
  c.have = want;
  return true;
}

}  // namespace kelvane::keysort
