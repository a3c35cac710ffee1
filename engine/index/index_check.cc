#include "engine/index/index_check.h"

#include <algorithm>
#include <set>
#include <utility>

#include "engine/index/index_desc.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"
#include "engine/table/errors.h"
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

struct Walker {
  IndexDesc& d;
  IndexCheckReport& r;
  std::set<uint32_t> seen;
  std::vector<std::pair<std::string, uint32_t>> leaves;  // in tree order
  int max_depth = 0;

  void Fault(const std::string& s) {
    if (r.faults.size() < 200) r.faults.push_back(s);
  }

  // Returns whether the subtree had any key; *max gets its greatest key.
  bool Walk(uint32_t node, int depth, std::string* max) {
    if (depth > kMaxTreeDepth) {
      Fault("tree deeper than " + std::to_string(kMaxTreeDepth) + " levels at node " + std::to_string(node));
      return false;
    }
    if (!seen.insert(node).second) {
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
      for (const NodeEntry& e : n.entries) leaves.emplace_back(e.key, e.recno);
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
                Hex(n.entries[i].key, t) + " is not the greatest key " + Hex(sub, t) + " of child " +
                std::to_string(n.entries[i].child));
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

}  // namespace

IndexCheckReport CheckIndex(int slot) {
  IndexCheckReport r;
  EngineState& e = Eng();
  WorkArea* a = CurrentWorkArea();
  if (!a) {
    SetError(215, " [CheckIndex]");
    r.faults.push_back("no table open");
    return r;
  }
  IndexDesc* d = IxSlot(slot);
  if (!d) {
    SetError(221, "Index not open. [CheckIndex]");
    r.faults.push_back("no index in order " + std::to_string(slot));
    return r;
  }
  e.ErrCode = 0;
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
  Walker w{*d, r, {}, {}, 0};
  std::string max;
  w.Walk(d->Root(), 1, &max);
  r.depth = w.max_depth;
  r.keys = static_cast<int64_t>(w.leaves.size());
  for (size_t i = 1; i < w.leaves.size(); ++i) {
    if (CompareKey(*d, w.leaves[i - 1].first, w.leaves[i].first) > 0) {
      w.Fault("leaf keys out of order between entries " + std::to_string(i - 1) + " and " + std::to_string(i));
      break;
    }
  }
  // Against the table: the key each record has now.
  const int32_t n = a->Dbf.RecordCount;
  const int32_t old_no = a->Dbf.RecordNo;
  const std::vector<uint8_t> old_buf = a->Dbf.RecBuf;
  const bool old_eof = a->Dbf.AtEof, old_bof = a->Dbf.AtBof;
  std::vector<std::string> keys(static_cast<size_t>(n) + 1);
  IxState().keyOrder = slot;
  for (int32_t i = 1; i <= n; ++i) {
    if (!GetDbfRecord(a->Dbf, i)) {
      w.Fault("record " + std::to_string(i) + " cannot be read");
      e.ErrCode = 0;
      continue;
    }
    if (!d->exprKey) RecordToImage(*a);
    std::string k = EvalKey(*d);
    e.ErrCode = 0;
    k.resize(d->KeyLen(), d->charKey ? ' ' : '\0');
    keys[i] = k;
  }
  a->Dbf.RecordNo = old_no;
  a->Dbf.RecBuf = old_buf;
  a->Dbf.AtEof = old_eof;
  a->Dbf.AtBof = old_bof;
  if (old_no >= 1 && old_no <= n) RecordToImage(*a);
  std::vector<int> times(static_cast<size_t>(n) + 1, 0);
  for (const auto& [key, rec] : w.leaves) {
    if (rec < 1 || rec > static_cast<uint32_t>(n)) {
      w.Fault("leaf entry names record " + std::to_string(rec) + " outside the table");
      continue;
    }
    if (++times[rec] == 2) w.Fault("record " + std::to_string(rec) + " is in the index more than once");
    if (keys[rec] != key) {
      w.Fault("record " + std::to_string(rec) + " is indexed under " + Hex(key, d->Type()) +
              " but its key is " + Hex(keys[rec], d->Type()));
    }
  }
  if (d->Unique()) {
    std::set<std::string> indexed;
    for (const auto& [key, rec] : w.leaves) {
      if (!indexed.insert(key).second) w.Fault("key " + Hex(key, d->Type()) + " is in a UNIQUE index twice");
    }
    for (int32_t i = 1; i <= n; ++i) {
      if (!indexed.count(keys[i])) w.Fault("key " + Hex(keys[i], d->Type()) + " of record " + std::to_string(i) + " is missing");
    }
  } else {
    for (int32_t i = 1; i <= n; ++i) {
      if (times[i] == 0) w.Fault("record " + std::to_string(i) + " is missing from the index");
    }
  }
  r.ok = r.faults.empty();
  return r;
}

}  // namespace kelvane
