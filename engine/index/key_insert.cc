#include "engine/index/key_insert.h"

#include <algorithm>
#include <vector>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/index/index_search.h"
#include "engine/index/index_tree.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"
#include "engine/index/semaphore.h"
#include "engine/os/dos_errors.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

WorkArea& CurArea() {
  return *CurrentWorkArea();
}

// Moves the upper count div 2 entries of `o` into a new node. For an inner
// node the rightmost child moves with them and o's last remaining entry
// becomes its rightmost pointer.
Node SplitNode(IndexDesc& d, Node& o) {
  Node s = NewNode(d, o.leaf);
  const size_t moved = o.entries.size() / 2;
  const size_t kept = o.entries.size() - moved;
  s.entries.assign(o.entries.begin() + kept, o.entries.end());
  o.entries.resize(kept);
  if (!o.leaf) {
    s.rightmost = o.rightmost;
    o.rightmost = o.entries.back().child;
    o.entries.pop_back();
  }
  return s;
}

std::string MaxKeyOf(IndexDesc& d, const Node& n) {
  if (n.leaf) return n.entries.empty() ? std::string() : n.entries.back().key;
  return MaxKeyUnder(d, n.rightmost);
}

// In inner node `n`, the child `old` split into l (lower part, greatest
// key max_l) and r, both at new blocks: the entry that referred to `old`
// now refers to r, and a new entry (l, max_l) goes before it. False when n
// does not refer to `old`.
bool InsertSplitChild(Node& n, uint32_t old, uint32_t l, uint32_t r, const std::string& max_l) {
  for (size_t i = 0; i < n.entries.size(); ++i) {
    if (n.entries[i].child != old) continue;
    n.entries[i].child = r;
    n.entries.insert(n.entries.begin() + i, NodeEntry{l, 0, max_l});
    return true;
  }
  if (n.rightmost != old) return false;
  n.entries.push_back(NodeEntry{l, 0, max_l});
  n.rightmost = r;
  return true;
}

void InsertInLeaf(IndexDesc& d, Node& n, const NodeEntry& e) {
  const int at = LowerBound(d, n, e.key);
  n.entries.insert(n.entries.begin() + at, e);
}

// A split never overwrites a node that the tree as it stands refers to
// until one last write puts the new nodes in: both halves of every node
// that splits go to new blocks, and the commit is the single write of the
// first parent with room (or, for a new root, of the anchor). A program
// killed part way leaves the tree it found, whole, beside blocks no node
// refers to; the old nodes' blocks are given up (an index file has no list
// of free blocks; REINDEX and PACK write it compactly again). The blocks
// the split takes are reserved first (ReserveBlocks).
void ReserveSplitBlocks(IndexDesc& d, int k) {
  const int max_keys = d.MaxKeys();
  uint32_t count = 2;  // the two halves of the leaf
  int level = k - 1;
  while (level >= 0 && static_cast<int>(d.path[level].node.entries.size()) >= max_keys) {
    count += 2;  // a full parent splits too
    --level;
  }
  if (level < 0) ++count;  // up to a new root
  ReserveBlocks(d, count);
}

// Splits node `o`: its upper half goes to a new node (returned), its lower
// half stays in `o`, which moves to a new block; `*old` is the block `o`
// had. Nothing is written.
Node SplitToNewBlocks(IndexDesc& d, Node& o, uint32_t* old) {
  *old = o.number;
  Node s = SplitNode(d, o);
  o.number = NewNode(d, o.leaf).number;
  return s;
}

// Splits the full leaf at path level k to take `fresh`, carrying the split
// upward (see ReserveSplitBlocks for the order of the writes). Aborts on
// failure.
void SplitAndInsert(IndexDesc& d, int k, const NodeEntry& fresh) {
  const std::string& key = fresh.key;
  const int max_keys = d.MaxKeys();
  // Split the full leaf, then place the key in the half where it belongs.
  Node o = d.path[k].node;
  uint32_t old = 0;
  Node s = SplitToNewBlocks(d, o, &old);
  if (s.entries.empty()) {
    // A leaf of one key per node (another program's choice) splits into
    // nothing: the greater of its key and the new one goes to the new leaf.
    if (CompareKey(d, key, o.entries.back().key) > 0) {
      s.entries.push_back(fresh);
    } else {
      s.entries.push_back(o.entries.back());
      o.entries.back() = fresh;
    }
  } else if (CompareKey(d, key, s.entries.back().key) > 0) {
    s.entries.push_back(fresh);
  } else if (CompareKey(d, key, o.entries.back().key) > 0) {
    InsertInLeaf(d, s, fresh);
  } else {
    InsertInLeaf(d, o, fresh);
  }
  WriteNode(d, s);
  WriteNode(d, o);
  uint32_t l = o.number, r = s.number;
  std::string max_l = MaxKeyOf(d, o);
  // Carry the split upward.
  for (--k;; --k) {
    if (k < 0) {
      Node root = NewNode(d, false);
      root.entries.push_back(NodeEntry{l, 0, max_l});
      root.rightmost = r;
      WriteNode(d, root);
      d.SetRoot(root.number);  // the commit: the anchor written by the caller
      break;
    }
    Node& p = d.path[k].node;
    if (static_cast<int>(p.entries.size()) < max_keys) {
      if (!InsertSplitChild(p, old, l, r, max_l)) {
        AbortIndex(kErrCorruptIndex, "Index node " + std::to_string(p.number) +
                                         " lost a child: " + IndexFileName(d) + " [AppendIndex]");
      }
      WriteNode(d, p);  // the commit
      break;
    }
    Node po = p;
    uint32_t old_p = 0;
    Node ps = SplitToNewBlocks(d, po, &old_p);
    if (!InsertSplitChild(po, old, l, r, max_l) && !InsertSplitChild(ps, old, l, r, max_l)) {
      AbortIndex(kErrCorruptIndex, "Index node " + std::to_string(p.number) +
                                       " lost a child: " + IndexFileName(d) + " [AppendIndex]");
    }
    WriteNode(d, ps);
    WriteNode(d, po);
    old = old_p;
    l = po.number;
    r = ps.number;
    max_l = MaxKeyOf(d, po);
  }
}

// A split that failed part way (an I/O error) may have failed in its
// commit, the write of a node of the path, with what reached the file
// unknown: the nodes of the path are written back as they were, and the
// anchor's root and next free block are set back. Failures of this repair are left
// to the error already reported.
void PutBackAfterFailedSplit(IndexDesc& d, const std::vector<PathLevel>& path, uint32_t root,
                             uint32_t next, bool anchor_modified) {
  const uint16_t code = Eng().ErrCode;
  const std::string text = Eng().ErrText;
  for (const PathLevel& level : path) {
    try {
      WriteNode(d, level.node);
    } catch (const IndexAbort&) {
    }
  }
  d.SetRoot(root);
  d.SetNextFree(next);
  d.anchorModified = anchor_modified;
  Eng().ErrCode = code;
  Eng().ErrText = text;
}

}  // namespace

bool InsertKey(IndexDesc& d, const std::string& key, uint32_t recno) {
  DescendToKey(d, key);
  if (d.Unique()) {
    // A key already held stays the only one of its value.
    std::vector<PathLevel> path = d.path;
    PathLevel& leaf = d.path.back();
    bool present = false;
    if (leaf.index < static_cast<int>(leaf.node.entries.size())) {
      present = leaf.node.entries[leaf.index].key == key;
    } else if (!leaf.node.entries.empty()) {
      leaf.index = static_cast<int>(leaf.node.entries.size()) - 1;
      if (StepForward(d)) present = CurrentEntry(d)->key == key;
    }
    d.path = std::move(path);
    if (present) {
      // Nothing to insert; the anchor still records the table's new count,
      // so the index is not taken for out of date.
      WriteAnchorNode(d, CurArea());
      return false;
    }
  }
  const int max_keys = d.MaxKeys();
  int k = static_cast<int>(d.path.size()) - 1;
  const NodeEntry fresh{0, recno, key};
  Node& leaf = d.path[k].node;
  const bool room = static_cast<int>(leaf.entries.size()) < max_keys;
  if (room) {
    leaf.entries.insert(leaf.entries.begin() + d.path[k].index, fresh);
    WriteNode(d, leaf);
  } else {
    ReserveSplitBlocks(d, k);
    const std::vector<PathLevel> path = d.path;
    const uint32_t root = d.Root(), next = d.NextFree();
    const bool anchor_modified = d.anchorModified;
    try {
      SplitAndInsert(d, k, fresh);
    } catch (const IndexAbort&) {
      PutBackAfterFailedSplit(d, path, root, next, anchor_modified);
      throw;
    }
  }
  d.anchorModified = true;
  WriteAnchorNode(d, CurArea());
  if (room) {
    // Nothing above the leaf changed: the path stands on the new entry.
    d.nullPos = false;
    d.atBegin = d.atEnd = false;
    d.currentKey = key;
    return true;
  }
  DropPath(d, 0);
  d.nullPos = true;
  return false;
}

namespace {

// Whether another slot of the area holds the same file: a change through
// one leaves the other's position on stale nodes.
bool OpenTwice(const IndexAreaState& s, const IndexDesc& d) {
  for (int slot = 1; slot <= kIndexSlots; ++slot) {
    const IndexDesc* other = s.orderTable[slot];
    if (other && other != &d && other->fileName == d.fileName) return true;
  }
  return false;
}

}  // namespace

void AppendNewKey() {
  IndexAreaState* s = IxArea();
  if (!s) return;
  IndexEngineState& st = IxState();
  const bool natural = s->naturalOrder;
  s->naturalOrder = false;
  const bool shared = HasSemaphoreRec(Eng().CurrentArea);
  WorkArea& a = CurArea();
  const uint32_t recno = static_cast<uint32_t>(a.Dbf.RecordNo);
  int done = 0;
  int current = 0;             // the index being given the key
  bool all_positioned = true;  // every index stands on the record's new entry
  IndexEntryVoid([&] {
    RefreshAnchors();
    for (int slot = 1; slot <= kIndexSlots; ++slot) {
      IndexDesc* d = s->orderTable[slot];
      if (!d) continue;
      st.keyOrder = slot;
      current = slot;
      std::string key;
      if (!TakeKey(*d, &key, " [AppendNewKey]")) return;
      if (shared) ReadAnchor(*d);
      if (!InsertKey(*d, key, recno) || OpenTwice(*s, *d)) all_positioned = false;
      done = slot;
    }
  });
  if (Eng().ErrCode != 0) {
    // Take out again what went in for this record.
    const uint16_t code = Eng().ErrCode;
    const std::string text = Eng().ErrText;
    bool rolled = true;
    std::string bad;
    IndexEntryVoid([&] {
      // The index whose insertion failed may hold the key already (its
      // anchor write failed) or not.
      for (int slot = std::max(done, current); slot >= 1; --slot) {
        IndexDesc* d = s->orderTable[slot];
        if (!d) continue;
        st.keyOrder = slot;
        std::string key = EvalKey(*d);
        // An anchor this program could not write is the one that holds.
        if (shared && !d->anchorModified) ReadAnchor(*d);
        if (!DeleteKey(*d, key, recno) && !d->Unique() && slot <= done) {
          rolled = false;
          bad = IndexFileName(*d);
          return;
        }
      }
    });
    if (!rolled) {
      SetError(kErrInternal, "Index file corrupted. " + bad + " [AppendNewKey]");
    } else {
      Eng().ErrCode = code;
      Eng().ErrText = text;
    }
    s->naturalOrder = natural;
    return;
  }
  s->naturalOrder = natural;
  if (!all_positioned) SyncIndex(true);
}

namespace {

// Calls `step(slot, d, key)` for every open index of the area in slot order,
// `key` being the current record's key for it; stops when a key cannot be
// taken (its error set) or `step` returns false.
template <class Step>
void ForEachNewKey(IndexAreaState& s, std::string_view context, Step&& step) {
  IndexEngineState& st = IxState();
  for (int slot = 1; slot <= kIndexSlots; ++slot) {
    IndexDesc* d = s.orderTable[slot];
    if (!d) continue;
    st.keyOrder = slot;
    std::string key;
    if (!TakeKey(*d, &key, context)) return;
    if (!step(slot, *d, key)) return;
  }
}

// Where an index stands in its tree, to come back to after a look elsewhere.
class SavedIndexPosition {
 public:
  explicit SavedIndexPosition(const IndexDesc& d)
      : path_(d.path), at_end_(d.atEnd), at_begin_(d.atBegin) {}
  void Restore(IndexDesc& d) const {
    d.path = path_;
    d.atEnd = at_end_;
    d.atBegin = at_begin_;
  }

 private:
  const std::vector<PathLevel> path_;
  const bool at_end_, at_begin_;
};

// A key of the current record moved in one index.
struct KeyMove {
  IndexDesc* d;
  std::string old_key, new_key;
};

// Moves the entry of the current record in index `d` (of `slot`) to `key`,
// noting the move; false (the error set) when the record's entry is missing.
bool MoveKey(IndexAreaState& s, int slot, IndexDesc& d, const std::string& key, WorkArea& a,
             std::vector<KeyMove>& moves) {
  IndexEngineState& st = IxState();
  const int32_t recno = a.Dbf.RecordNo;
  const NodeEntry* e = CurrentEntry(d);
  if (!d.Unique() && (!e || static_cast<int32_t>(e->recno) != recno)) {
    SetError(kErrInternal, "Record number " + std::to_string(recno) + " not found in index. " +
                               IndexFileName(d) + " [CompareKeys]");
    return false;
  }
  if (e && e->key == key) return true;
  const std::string old_key = e ? e->key : d.currentKey;
  // The only key of the tree, when it is this record's, is rewritten in
  // place. The tree as read under the index lock tells, not the record
  // count: another program may have appended records this one has not
  // counted yet. In a UNIQUE index the entry found may be another record's.
  const bool own_entry = e && static_cast<int32_t>(e->recno) == recno;
  if (own_entry && d.path.size() == 1 && d.path.back().node.entries.size() == 1) {
    PathLevel& leaf = d.path.back();
    leaf.node.entries[leaf.index].key = key;
    WriteNode(d, leaf.node);
    d.currentKey = key;
    moves.push_back({&d, old_key, key});
    return true;
  }
  st.workOrder = slot;
  // The entry SyncIndex found is the one that goes; found again only when
  // the position may have gone stale.
  if (own_entry && !OpenTwice(s, d)) {
    RemoveCurrentKey(d);
  } else if (!DeleteKey(d, old_key, static_cast<uint32_t>(recno)) && !d.Unique()) {
    st.workOrder = 1;
    SetError(os::kDosInvalidFunction, "");
    return false;
  }
  moves.push_back({&d, old_key, key});
  if (!InsertKey(d, key, static_cast<uint32_t>(recno)) || OpenTwice(s, d))
    PositionOn(d, key, recno);
  d.currentKey = key;
  st.workOrder = 1;
  return true;
}

}  // namespace

bool AcceptNewKeys() {
  IndexAreaState* s = IxArea();
  if (!s) return true;
  IndexEngineState& st = IxState();
  const int key_order = st.keyOrder;
  const bool found = st.foundFlag;
  const int32_t recno = CurArea().Dbf.RecordNo;
  IndexEntryVoid([&] {
    ForEachNewKey(*s, " [REPLACE]", [&](int, IndexDesc& d, const std::string& key) {
      if (!d.Unique() || key == d.currentKey) return true;
      // Look for the key without losing the position on the old entry,
      // which CompareKeys takes out.
      const SavedIndexPosition position(d);
      SeekKey(d, key);
      const NodeEntry* e = CurrentEntry(d);
      const bool held =
          st.foundFlag && e && e->key == key && static_cast<int32_t>(e->recno) != recno;
      const uint32_t holder = e ? e->recno : 0;
      position.Restore(d);
      if (!held) return true;
      SetError(kKeyHeldByUniqueIndex, "Key \"" + RTrim(key) + "\" is held by record " +
                                          std::to_string(holder) + " in the UNIQUE index " +
                                          IndexFileName(d) +
                                          "; the record was left unchanged [REPLACE]");
      return false;
    });
  });
  st.keyOrder = key_order;
  st.foundFlag = found;
  return Eng().ErrCode == 0;
}

void CompareKeys() {
  IndexAreaState* s = IxArea();
  if (!s) return;
  IndexEngineState& st = IxState();
  const bool natural = s->naturalOrder;
  s->naturalOrder = false;
  WorkArea& a = CurArea();
  const int32_t recno = a.Dbf.RecordNo;
  // The keys moved so far, so that a failure part way puts them back: the
  // record is then written back too, and the change is all or nothing.
  std::vector<KeyMove> moves;
  IndexEntryVoid([&] {
    ForEachNewKey(*s, " [CompareKeys]", [&](int slot, IndexDesc& d, const std::string& key) {
      return MoveKey(*s, slot, d, key, a, moves);
    });
  });
  if (Eng().ErrCode != 0 && !moves.empty()) {
    const uint16_t code = Eng().ErrCode;
    const std::string text = Eng().ErrText;
    Eng().ErrCode = 0;
    IndexEntryVoid([&] {
      for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        DeleteKey(*it->d, it->new_key, static_cast<uint32_t>(recno));
        InsertKey(*it->d, it->old_key, static_cast<uint32_t>(recno));
        it->d->currentKey = it->old_key;
      }
    });
    if (Eng().ErrCode != 0) {
      SetError(kErrInternal,
               "Index file corrupted. " + IndexFileName(*moves.back().d) + " [CompareKeys]");
    } else {
      Eng().ErrCode = code;
      Eng().ErrText = text;
    }
  }
  st.workOrder = 1;
  s->naturalOrder = natural;
}

}  // namespace kelvane
