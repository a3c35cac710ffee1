#include "engine/index/index_check.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/base/errors.h"
#include "engine/base/scope_guards.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_tree.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"
#include "engine/index/semaphore.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

std::string Hex(const std::string& key, char type) {
  if (type != 'C') {
    return std::to_string(ndx::GetDouble(reinterpret_cast<const uint8_t*>(key.data())));
  }
  std::string out;
  for (unsigned char c : key) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char b[5];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return '"' + out + '"';
}

// One bit per number, for the nodes reached and the records met.
class Bits {
 public:
  explicit Bits(size_t n) : words_((n + 63) / 64, 0) {}
  // Sets bit i; whether it was set before.
  bool Set(size_t i) {
    uint64_t& w = words_[i / 64];
    const uint64_t bit = uint64_t{1} << (i % 64);
    const bool was = (w & bit) != 0;
    w |= bit;
    return was;
  }
  bool Test(size_t i) const { return (words_[i / 64] >> (i % 64)) & 1; }

 private:
  std::vector<uint64_t> words_;
};

// The leaf entries, met in tree order, are checked against the table in
// batches that fit the index build's memory budget: each batch sorted by
// record number, its records read in that order and their keys compared.
class RecordKeys {
 public:
  RecordKeys(IndexDesc& d, WorkArea& a, size_t entries) : d_(d), a_(a), limit_(entries) {
    entries_.reserve(limit_);
  }
  void Add(uint32_t rec, const std::string& key,
           const std::function<void(const std::string&)>& fault) {
    entries_.push_back({rec, static_cast<uint32_t>(keys_.size())});
    keys_ += key;
    if (entries_.size() >= limit_) Check(fault);
  }
  void Check(const std::function<void(const std::string&)>& fault) {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& x, const Entry& y) { return x.rec < y.rec; });
    const size_t kl = static_cast<size_t>(d_.KeyLen());
    for (const Entry& e : entries_) {
      std::string k;
      if (!KeyOf(static_cast<int32_t>(e.rec), &k)) {
        fault("record " + std::to_string(e.rec) + " cannot be read");
        continue;
      }
      if (keys_.compare(e.at, kl, k) != 0) {
        fault("record " + std::to_string(e.rec) + " is indexed under " +
              Hex(keys_.substr(e.at, kl), d_.Type()) + " but its key is " + Hex(k, d_.Type()));
      }
    }
    entries_.clear();
    keys_.clear();
  }
  // The key record `rec` has now; false when it cannot be read.
  bool KeyOf(int32_t rec, std::string* key) {
    if (!GetDbfRecord(a_.Dbf, rec)) {
      Eng().ErrCode = 0;
      return false;
    }
    if (!d_.exprKey) RecordToImage(a_);
    *key = EvalKey(d_);
    Eng().ErrCode = 0;
    key->resize(d_.KeyLen(), d_.charKey ? ' ' : '\0');
    return true;
  }

 private:
  struct Entry {
    uint32_t rec;
    uint32_t at;  // offset of its key in keys_
  };
  IndexDesc& d_;
  WorkArea& a_;
  size_t limit_;
  std::vector<Entry> entries_;
  std::string keys_;
};

struct Walker {
  Walker(IndexDesc& index, IndexCheckReport& report, int32_t table_records, RecordKeys& record_keys)
      : d(index),
        r(report),
        seen(index.NextFree()),
        met(static_cast<size_t>(table_records) + 1),
        records(table_records),
        keys(record_keys) {}

  IndexDesc& d;
  IndexCheckReport& r;
  Bits seen;        // nodes reached
  Bits met;         // records named by a leaf entry
  int32_t records;  // of the table
  RecordKeys& keys;
  int max_depth = 0;
  int min_leaf_depth = 0;
  int64_t leaf_entries = 0;
  std::string last_key;  // of the leaf entry before, in tree order
  bool order_fault = false;

  void Fault(const std::string& s) {
    if (r.faults.size() < 200) r.faults.push_back(s);
  }

  void Leaf(const NodeEntry& e) {
    const int64_t i = leaf_entries++;
    if (i > 0 && !order_fault && CompareKey(d, last_key, e.key) > 0) {
      Fault("leaf keys out of order between entries " + std::to_string(i - 1) + " and " +
            std::to_string(i));
      order_fault = true;
    }
    if (i > 0 && d.Unique() && last_key == e.key) {
      Fault("key " + Hex(e.key, d.Type()) + " is in a UNIQUE index twice");
    }
    last_key = e.key;
    if (e.recno < 1 || e.recno > static_cast<uint32_t>(records)) {
      Fault("leaf entry names record " + std::to_string(e.recno) + " outside the table");
      return;
    }
    if (met.Set(e.recno))
      Fault("record " + std::to_string(e.recno) + " is in the index more than once");
    keys.Add(e.recno, e.key, [this](const std::string& f) { Fault(f); });
  }

  // Returns whether the subtree had any key; *max gets its greatest key.
  bool Walk(uint32_t node, int depth, std::string* max) {
    if (depth > kMaxTreeDepth) {
      Fault("tree deeper than " + std::to_string(kMaxTreeDepth) + " levels at node " +
            std::to_string(node));
      return false;
    }
    if (node < d.NextFree() && seen.Set(node)) {
      Fault("node " + std::to_string(node) + " reached twice");
      return false;
    }
    Node n;
    try {
      n = ReadNode(d, node);
    } catch (const IndexAbort&) {
      Fault("node " + std::to_string(node) + ": " + TakeErrText());
      Eng().ErrCode = 0;
      return false;
    }
    max_depth = std::max(max_depth, depth);
    const char t = d.Type();
    for (size_t i = 1; i < n.entries.size(); ++i) {
      if (CompareKey(d, n.entries[i - 1].key, n.entries[i].key) > 0) {
        Fault("node " + std::to_string(node) + ": keys out of order at entry " + std::to_string(i));
      }
    }
    if (n.leaf) {
      if (min_leaf_depth == 0 || depth < min_leaf_depth) min_leaf_depth = depth;
      for (const NodeEntry& e : n.entries) Leaf(e);
      if (n.entries.empty()) {
        if (node != d.Root()) Fault("leaf " + std::to_string(node) + " holds no key");
        return false;
      }
      *max = n.entries.back().key;
      return true;
    }
    bool any = false;
    for (size_t i = 0; i < n.entries.size(); ++i) {
      std::string sub;
      if (Walk(n.entries[i].child, depth + 1, &sub)) {
        any = true;
        if (CompareKey(d, sub, n.entries[i].key) != 0) {
          Fault("node " + std::to_string(node) + " entry " + std::to_string(i) + ": key " +
                Hex(n.entries[i].key, t) + " is not the greatest key " + Hex(sub, t) +
                " of child " + std::to_string(n.entries[i].child));
        }
      }
    }
    std::string sub;
    if (Walk(n.rightmost, depth + 1, &sub)) {
      *max = sub;
      return true;
    }
    if (any) *max = n.entries.back().key;
    return any;
  }
};

// Whether `key` is in the index (a descent that leaves the position alone).
bool KeyPresent(IndexDesc& d, const std::string& key) {
  try {
    uint32_t node = d.Root();
    for (int depth = 0; depth < kMaxTreeDepth; ++depth) {
      const Node n = ReadNode(d, node);
      const int i = LowerBound(d, n, key);
      const int count = static_cast<int>(n.entries.size());
      if (n.leaf) return i < count && n.entries[i].key == key;
      node = i < count ? n.entries[i].child : n.rightmost;
    }
  } catch (const IndexAbort&) {
    Eng().ErrCode = 0;
  }
  return false;
}

}  // namespace

IndexCheckReport CheckIndex(int slot) {
  IndexCheckReport r;
  EngineState& e = Eng();
  WorkArea* a = CurrentWorkArea();
  if (!a) {
    SetError(kErrNoDatabaseInUse, " [CheckIndex]");
    r.faults.push_back("no table open");
    return r;
  }
  IndexDesc* d = IxSlot(slot);
  if (!d) {
    SetError(kErrIndexNotOpen, "Index not open. [CheckIndex]");
    r.faults.push_back("no index in order " + std::to_string(slot));
    return r;
  }
  e.ErrCode = 0;
  // In shared use another program may change the index meanwhile: the
  // check runs under the read lock, with the anchors read again when the
  // change count moved on since this program last read them.
  HeldLock read(&SetReadSemaphoreProc, HasSemaphoreRec(e.CurrentArea));
  if (e.ErrCode == 0) {
    try {
      RefreshAnchors();
    } catch (const IndexAbort&) {
    }
  }
  if (e.ErrCode != 0) {
    r.faults.push_back(e.ErrText);
    return r;
  }
  uint64_t size = 0;
  d->fs->Size(d->fh, &size);
  if (std::string f = AnchorFault(d->header); !f.empty()) {
    r.faults.push_back("anchor: " + f);
    return r;
  }
  if (size / ndx::kBlockSize != d->NextFree()) {
    r.faults.push_back("file holds " + std::to_string(size / ndx::kBlockSize) +
                       " blocks, the anchor's next free block is " + std::to_string(d->NextFree()));
  }
  // Against the table: the key each record has now, over every record the
  // file holds (other programs may have appended).
  RefreshCount(*a);
  const int32_t n = a->Dbf.RecordCount;
  const int32_t old_no = a->Dbf.RecordNo;
  const std::vector<uint8_t> old_buf = a->Dbf.RecBuf;
  const bool old_eof = a->Dbf.AtEof, old_bof = a->Dbf.AtBof;
  IxState().keyOrder = slot;
  // Half the build's budget holds a batch of leaf entries (record number,
  // key position and key bytes each); the bitmaps take a bit a node and a
  // bit a record.
  const size_t per_entry = 8 + static_cast<size_t>(d->KeyLen());
  const size_t batch = std::max<size_t>(1024, e.IndexBuildBudget / 2 / per_entry);
  RecordKeys keys(*d, *a, batch);
  Walker w(*d, r, n, keys);
  std::string max;
  w.Walk(d->Root(), 1, &max);
  keys.Check([&w](const std::string& f) { w.Fault(f); });
  r.depth = w.max_depth;
  r.shallowest_leaf = w.min_leaf_depth;
  if (r.shallowest_leaf != r.depth) {
    // This engine copes, but other programs reading the file may not.
    w.Fault("leaves at depths " + std::to_string(r.shallowest_leaf) + " to " +
            std::to_string(r.depth) + ": every leaf belongs at one depth");
  }
  r.keys = w.leaf_entries;
  for (int32_t i = 1; i <= n; ++i) {
    if (w.met.Test(static_cast<size_t>(i))) continue;
    if (!d->Unique()) {
      w.Fault("record " + std::to_string(i) + " is missing from the index");
      continue;
    }
    // A UNIQUE index leaves out a record whose key another record holds.
    std::string k;
    if (!keys.KeyOf(i, &k)) {
      w.Fault("record " + std::to_string(i) + " cannot be read");
    } else if (!KeyPresent(*d, k)) {
      w.Fault("key " + Hex(k, d->Type()) + " of record " + std::to_string(i) + " is missing");
    }
  }
  a->Dbf.RecordNo = old_no;
  a->Dbf.RecBuf = old_buf;
  a->Dbf.AtEof = old_eof;
  a->Dbf.AtBof = old_bof;
  if (old_no >= 1 && old_no <= n) RecordToImage(*a);
  r.ok = r.faults.empty();
  return r;
}

}  // namespace kelvane
