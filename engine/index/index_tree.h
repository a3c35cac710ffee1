// Positions inside one index: descents from the root, steps to the next and
// previous key across leaves, and the lower-bound search. Every descent is
// bounded by kMaxTreeDepth and refuses a node met twice on one path, so a
// damaged file ends in 222 rather than a loop.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_desc.h"

namespace kelvane {

// Index of the first entry whose key is >= key (entries.size() when none).
int LowerBound(const IndexDesc& d, const Node& n, const std::string& key);

// Replaces the path below level `keep` (exclusive; -1: all) by a descent
// from `node` along first (leftmost) or rightmost children.
void DescendLeftmost(IndexDesc& d, uint32_t node, int keep = -1);
void DescendRightmost(IndexDesc& d, uint32_t node, int keep = -1);
// Descends from the root to the leaf where `key` belongs; the leaf's index
// is the lower bound there (possibly the position after its last entry).
void DescendToKey(IndexDesc& d, const std::string& key);

// The current leaf entry, or nullptr when there is none (past the end,
// after the last entry of a leaf, or an empty index).
const NodeEntry* CurrentEntry(const IndexDesc& d);
// Record number of the current entry, 0 when there is none.
int32_t CurrentRecno(const IndexDesc& d);

// One key forward / back; false (position unchanged) at the end / start.
bool StepForward(IndexDesc& d);
bool StepBack(IndexDesc& d);

// Greatest key under `node` (descending rightmost children; the path is
// not touched). Empty for an empty leaf.
std::string MaxKeyUnder(IndexDesc& d, uint32_t node);

// Whether the index holds no key (its root is an empty leaf).
bool IndexEmpty(IndexDesc& d);

}  // namespace kelvane
