#include "engine/index/key_delete.h"

#include "engine/index/index_search.h"
#include "engine/index/index_tree.h"
#include "engine/index/node_io.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

// The greatest key of path level k changed to `max`: its parent's entry
// for it takes the new key (going further up while it is a rightmost child).
void FixMax(IndexDesc& d, int k, const std::string& max) {
  for (; k > 0; --k) {
    PathLevel& p = d.path[k - 1];
    if (p.index < static_cast<int>(p.node.entries.size())) {
      p.node.entries[p.index].key = max;
      WriteNode(d, p.node);
      return;
    }
  }
}

// The tree's last key went: the root becomes an empty leaf at block 1. The
// anchor names it before the file is cut to its two blocks, so that a
// program killed in between leaves an anchor within the file (the next
// open takes the next free block from the file's length).
void MakeEmpty(IndexDesc& d) {
  SetNodeCache(d, d.cacheSlots * ndx::kBlockSize);  // its blocks are given back
  Node empty;
  empty.number = 1;
  empty.leaf = true;
  WriteNode(d, empty);
  d.SetRoot(1);
  d.SetNextFree(2);
  d.anchorModified = true;
  WriteAnchorNode(d, *CurrentWorkArea());
  if (uint16_t rc = d.fs->Truncate(d.fh, 2 * ndx::kBlockSize)) {
    AbortIndex(rc, "Error writing index file: " + IndexFileName(d) + " [SeekAndWrite]");
  }
}

// Child i of inner node n; i == entries.size() is the rightmost child.
uint32_t& ChildAt(Node& n, size_t i) {
  return i < n.entries.size() ? n.entries[i].child : n.rightmost;
}

// The inner node at path level k (not the root) holds no key, only its
// rightmost child, and its parent's entry for it already carries that
// child's greatest key. A neighbour under the same parent with room takes
// the child, and the node goes (true: the parent lost an entry and is
// written by the caller); a full neighbour gives the node one of its
// children instead (false: done). Without a fitting neighbour (nodes of a
// single key, a tree another program left uneven) the node stays as it is.
//
// The nodes that change besides the parent go to new blocks, which the
// parent then names: nothing the tree refers to is overwritten until the
// parent's write (or, when the parent goes too, the write further up that
// settles the change), so that a program killed part way leaves the tree
// it found. The old blocks are given up.
bool MergeOrBorrow(IndexDesc& d, int k) {
  Node& n = d.path[k].node;
  Node& p = d.path[k - 1].node;
  const size_t at = static_cast<size_t>(d.path[k - 1].index);
  const size_t max_keys = static_cast<size_t>(d.MaxKeys());
  const bool left = at > 0;
  if (!left && p.entries.empty()) {
    WriteNode(d, n);  // an only child
    return false;
  }
  const size_t s_at = left ? at - 1 : at + 1;  // the neighbour's place in the parent
  Node s = ReadNode(d, ChildAt(p, s_at));
  if (s.leaf || (s.entries.size() >= max_keys && s.entries.size() < 2)) {
    WriteNode(d, n);
    return false;
  }
  const uint32_t child = n.rightmost;
  if (s.entries.size() < max_keys) {
    ReserveBlocks(d, 1);
    s.number = NewNode(d, false).number;
    ChildAt(p, s_at) = s.number;
    if (left) {
      // The child goes after the neighbour's children; the parent's entry
      // for the node (its key the child's greatest) now names the neighbour.
      s.entries.push_back(NodeEntry{s.rightmost, 0, p.entries[at - 1].key});
      s.rightmost = child;
      ChildAt(p, at) = s.number;
      p.entries.erase(p.entries.begin() + static_cast<long>(at - 1));
    } else {
      s.entries.insert(s.entries.begin(), NodeEntry{child, 0, p.entries[at].key});
      p.entries.erase(p.entries.begin() + static_cast<long>(at));
    }
    WriteNode(d, s);
    return true;
  }
  ReserveBlocks(d, 2);
  s.number = NewNode(d, false).number;
  n.number = NewNode(d, false).number;
  ChildAt(p, s_at) = s.number;
  ChildAt(p, at) = n.number;
  if (left) {
    // The neighbour's rightmost child comes over in front of the node's.
    n.entries.push_back(NodeEntry{s.rightmost, 0, p.entries[at - 1].key});
    s.rightmost = s.entries.back().child;
    p.entries[at - 1].key = s.entries.back().key;
    s.entries.pop_back();
  } else {
    // The neighbour's first child comes over behind the node's.
    n.entries.push_back(NodeEntry{child, 0, p.entries[at].key});
    n.rightmost = s.entries.front().child;
    p.entries[at].key = s.entries.front().key;
    s.entries.erase(s.entries.begin());
  }
  WriteNode(d, s);
  WriteNode(d, n);
  WriteNode(d, p);  // the commit
  return false;
}

// Path level j's node has just lost an entry. It is written; a root left
// with a single child hands the root to that child; any other node left
// with a single child merges with a neighbour or borrows from one, and a
// merge takes an entry from the level above in turn.
void SettleLevel(IndexDesc& d, int j) {
  for (;; --j) {
    Node& n = d.path[j].node;
    if (j == 0 && n.entries.empty()) {
      d.SetRoot(n.rightmost);
      d.anchorModified = true;
      return;
    }
    if (j == 0 || !n.entries.empty()) {
      WriteNode(d, n);
      return;
    }
    if (!MergeOrBorrow(d, j)) return;
  }
}

// Removes the child that path level k's index names from the inner node
// there, and what that leaves behind up the path.
void RemoveChild(IndexDesc& d, int k) {
  for (;; --k) {
    PathLevel& l = d.path[k];
    Node& n = l.node;
    if (n.entries.empty()) {
      // An inner node of no keys (left by splits of nodes of one or two
      // keys) loses its only child: it goes too, like an emptied leaf.
      if (k == 0) {
        MakeEmpty(d);
        return;
      }
      continue;
    }
    if (l.index < static_cast<int>(n.entries.size())) {
      n.entries.erase(n.entries.begin() + l.index);
    } else {
      n.rightmost = n.entries.back().child;
      n.entries.pop_back();
      if (k > 0) FixMax(d, k, MaxKeyUnder(d, n.rightmost));
    }
    SettleLevel(d, k);
    return;
  }
}

// Removes the leaf entry at the end of the path.
void RemoveAt(IndexDesc& d) {
  const int k = static_cast<int>(d.path.size()) - 1;
  PathLevel& l = d.path[k];
  Node& n = l.node;
  if (n.entries.size() <= 1) {
    if (k == 0) {
      MakeEmpty(d);
    } else {
      RemoveChild(d, k - 1);  // the emptied leaf is unlinked from its parent
    }
    return;
  }
  const bool last = l.index == static_cast<int>(n.entries.size()) - 1;
  n.entries.erase(n.entries.begin() + l.index);
  WriteNode(d, n);
  if (last && k > 0) FixMax(d, k, n.entries.back().key);
}

}  // namespace

void RemoveCurrentKey(IndexDesc& d) {
  RemoveAt(d);
  if (d.anchorModified) WriteAnchorNode(d, *CurrentWorkArea());
  DropPath(d, 0);
  d.nullPos = true;
}

bool DeleteKey(IndexDesc& d, const std::string& key, uint32_t recno) {
  if (IndexEmpty(d)) return false;
  if (!PositionOn(d, key, static_cast<int32_t>(recno))) return false;
  RemoveCurrentKey(d);
  return true;
}

}  // namespace kelvane
