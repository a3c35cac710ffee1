/*
 * Keeps the position in an index as d.path, a stack of nodes from the root down to a leaf, each
 * with the index chosen in it. Descents build the stack through Push; steps move within the leaf,
 * or climb to the nearest level with another child on that side and descend again from there. In
 * an inner node an entry's key is the greatest key under its child, and an index equal to
 * entries.size() means the rightmost child. Damage found on the way ends in AbortIndex, which
 * throws.
 */
#include "engine/index/index_tree.h"

#include "engine/base/error_codes.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"

namespace kelvane {

int LowerBound(const IndexDesc& d, const Node& n, const std::string& key) {
  int lo = 0, hi = static_cast<int>(n.entries.size());
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (CompareKey(d, n.entries[mid].key, key) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

namespace {

uint32_t ChildAt(const Node& n, int i) {
  return i < static_cast<int>(n.entries.size()) ? n.entries[i].child : n.rightmost;
}

// Appends `node` to the path after checking depth and cycles.
PathLevel& Push(IndexDesc& d, uint32_t node) {
  if (static_cast<int>(d.path.size()) >= kMaxTreeDepth) {
    AbortIndex(kErrCorruptIndex, "Index tree deeper than " + std::to_string(kMaxTreeDepth) +
                                     " levels: " + IndexFileName(d) + " [GetNode]");
  }
  for (const PathLevel& l : d.path) {
    if (l.node.number == node) {
      AbortIndex(kErrCorruptIndex, "Index node " + std::to_string(node) +
                                       " reached twice on one path: " + IndexFileName(d) +
                                       " [GetNode]");
    }
  }
  d.path.push_back(PathLevel{ReadNode(d, node), 0});
  return d.path.back();
}

// Counts one leaf crossing of a walk in direction `dir`.
void Cross(IndexDesc& d, int dir) {
  if (d.walkDir != dir) {
    d.walkDir = dir;
    d.crossings = 0;
  }
  // Block numbers in use lie below NextFree(), so a walk that meets each leaf once can't cross
  // more leaves than that. A higher count means a subtree hangs under two parents, which Push
  // can't notice because it compares nodes of one path only.
  if (++d.crossings > d.NextFree()) {
    AbortIndex(kErrCorruptIndex,
               "Index nodes shared between subtrees: " + IndexFileName(d) + " [GetNode]");
  }
}

void Descend(IndexDesc& d, uint32_t node, int keep, bool right) {
  // Only a descent from the top restarts the count. One made by a step keeps it, or the limit in
  // Cross would never be reached.
  if (keep < 0) d.crossings = 0;
  DropPath(d, keep < 0 ? 0 : keep + 1);
  d.path.resize(keep < 0 ? 0 : keep + 1);
  for (;;) {
    PathLevel& l = Push(d, node);
    const int count = static_cast<int>(l.node.entries.size());
    if (l.node.leaf) {
      l.index = right ? (count > 0 ? count - 1 : 0) : 0;
      break;
    }
    l.index = right ? count : 0;
    node = ChildAt(l.node, l.index);
  }
  d.nullPos = false;
}

}  // namespace

void DescendLeftmost(IndexDesc& d, uint32_t node, int keep) {
  Descend(d, node, keep, false);
}
void DescendRightmost(IndexDesc& d, uint32_t node, int keep) {
  Descend(d, node, keep, true);
}

void DescendToKey(IndexDesc& d, const std::string& key) {
  DropPath(d, 0);
  d.crossings = 0;
  uint32_t node = d.Root();
  for (;;) {
    PathLevel& l = Push(d, node);
    // The first entry not below the key leads to the leftmost child that can hold it. With entry
    // keys 10, 20 and 30, key 20 takes index 1 and key 35 takes index 3, the rightmost child.
    // Equal keys in later leaves are reached by StepForward.
    l.index = LowerBound(d, l.node, key);
    if (l.node.leaf) break;
    node = ChildAt(l.node, l.index);
  }
  d.nullPos = false;
}

const NodeEntry* CurrentEntry(const IndexDesc& d) {
  if (d.nullPos || d.path.empty()) return nullptr;
  const PathLevel& l = d.path.back();
  if (l.index < 0 || l.index >= static_cast<int>(l.node.entries.size())) return nullptr;
  return &l.node.entries[l.index];
}

int32_t CurrentRecno(const IndexDesc& d) {
  const NodeEntry* e = CurrentEntry(d);
  return e ? static_cast<int32_t>(e->recno) : 0;
}

bool StepForward(IndexDesc& d) {
  if (d.path.empty() || d.nullPos) return false;
  PathLevel& leaf = d.path.back();
  if (leaf.index + 1 < static_cast<int>(leaf.node.entries.size())) {
    ++leaf.index;
    return true;
  }
  // Next leaf: climb to the first level with a child to the right. Empty
  // leaves met on the way (not made by this engine) are passed over.
  std::vector<PathLevel> saved = d.path;
  for (int guard = 0;; ++guard) {
    int k = static_cast<int>(d.path.size()) - 2;
    while (k >= 0 && d.path[k].index >= static_cast<int>(d.path[k].node.entries.size())) --k;
    // No level above has a child further right. The saved path goes back because passing over
    // empty leaves may already have changed d.path.
    if (k < 0 || guard > 1000000) {
      d.path = std::move(saved);
      return false;
    }
    Cross(d, 1);
    ++d.path[k].index;
    DescendLeftmost(d, ChildAt(d.path[k].node, d.path[k].index), k);
    if (!d.path.back().node.entries.empty()) return true;
  }
}

bool StepBack(IndexDesc& d) {
  if (d.path.empty() || d.nullPos) return false;
  PathLevel& leaf = d.path.back();
  if (leaf.index > 0) {
    // DescendToKey can leave the index after the last entry; the step then lands on that last
    // entry. With 3 entries, index 3 becomes 2.
    leaf.index = std::min<int>(leaf.index, static_cast<int>(leaf.node.entries.size())) - 1;
    if (leaf.index >= 0) return true;
  }
  std::vector<PathLevel> saved = d.path;
  for (int guard = 0;; ++guard) {
    int k = static_cast<int>(d.path.size()) - 2;
    while (k >= 0 && d.path[k].index <= 0) --k;
    if (k < 0 || guard > 1000000) {
      d.path = std::move(saved);
      return false;
    }
    Cross(d, -1);
    --d.path[k].index;
    DescendRightmost(d, ChildAt(d.path[k].node, d.path[k].index), k);
    if (!d.path.back().node.entries.empty()) return true;
  }
}

std::string MaxKeyUnder(IndexDesc& d, uint32_t node) {
  for (int depth = 0;; ++depth) {
    // No path is kept here, so only this depth limit ends a cycle of rightmost children.
    if (depth >= kMaxTreeDepth) {
      AbortIndex(kErrCorruptIndex, "Index tree deeper than " + std::to_string(kMaxTreeDepth) +
                                       " levels: " + IndexFileName(d) + " [GetNode]");
    }
    Node n = ReadNode(d, node);
    if (n.leaf) return n.entries.empty() ? std::string() : n.entries.back().key;
    node = n.rightmost;
  }
}

bool IndexEmpty(IndexDesc& d) {
  Node root = ReadNode(d, d.Root());
  return root.leaf && root.entries.empty();
}

}  // namespace kelvane
