// Removing keys from an index tree. An emptied leaf is unlinked from its
// parent; an inner node left with a single child takes a child from a
// neighbour or hands its child over to one and goes. So every leaf stays at
// one depth and no node but an empty root is left without keys, which other
// programs reading the file expect. Blocks of nodes that go are not given
// back, except when the last key goes: the index is then a new, empty one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_desc.h"

namespace kelvane {

// Removes the entry (key, recno) from `d`; false when it is not there.
// Aborts on I/O failure.
bool DeleteKey(IndexDesc& d, const std::string& key, uint32_t recno);

// Removes the leaf entry the position of `d` stands on; the position is
// lost. Aborts on I/O failure.
void RemoveCurrentKey(IndexDesc& d);

}  // namespace kelvane
