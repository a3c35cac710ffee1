// The integrity check of an open index against its table (CHECK INDEX):
// keys in order within and across nodes, every record of the table exactly
// once in the leaves under its current key (each distinct key once for a
// UNIQUE index), each inner key the greatest key of its child's subtree,
// key counts within the node maximum, every node reached once, every leaf
// at one depth, and no block beyond the anchor's next free block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

struct IndexCheckReport {
  bool ok = false;
  std::vector<std::string> faults;  // one line per fault found
  int64_t keys = 0;                 // leaf entries
  int depth = 0;                    // levels, 1 for a single leaf
  int shallowest_leaf = 0;  // depth of the leaf nearest the root; equals depth when balanced
};

// Checks the index in order slot `slot` of the current area. The table's
// position is restored afterwards. A missing table or index is reported as
// a fault (215, 221 left in ErrCode).
IndexCheckReport CheckIndex(int slot = 1);

}  // namespace kelvane
