// Layout of an NDX index file: a sequence of 512-byte blocks, block 0 the
// anchor, every other block a B-tree node. All integers little-endian.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/base/byte_order.h"

namespace kelvane::ndx {

inline constexpr uint32_t kBlockSize = 512;

// Anchor (block 0).
inline constexpr int kRootOffset = 0;               // 4: root node number
inline constexpr int kNextFreeOffset = 4;           // 4: next free block (file length / 512)
inline constexpr int kTypeOffset = 9;               // 1: key type letter C, D, N or F
inline constexpr int kKeyLenOffset = 12;            // 2: key length 1..100
inline constexpr int kMaxKeysOffset = 14;           // 2: 504 div entry size
inline constexpr int kNumericOffset = 16;           // 2: 0 character keys, 1 D/N/F keys
inline constexpr int kEntrySizeOffset = 18;         // 2: 8 + key length, up to a multiple of 4
inline constexpr int kUniqueOffset = 23;            // 1: 1 for a UNIQUE index
inline constexpr int kHeaderSize = 24;              // bytes 0..23 kept in the descriptor
inline constexpr int kExprOffset = 24;              // key expression, 0-terminated
inline constexpr int kExprArea = 101;               // bytes of the expression area
inline constexpr int kCountComplementOffset = 488;  // 4: ~record count
inline constexpr int kRecordCountOffset = 492;      // 4: record count at last anchor write
inline constexpr int kTableNameOffset = 496;        // up to 16: table name.ext, 0-terminated
inline constexpr int kTableNameArea = 16;

// Node (every other block).
inline constexpr int kCountOffset = 0;     // 2: keys in the node
inline constexpr int kModifiedOffset = 2;  // 2: 0 on disk
inline constexpr int kEntriesOffset = 4;   // entries, packed
// Entry.
inline constexpr int kChildOffset = 0;  // 4: child node (0 in a leaf)
inline constexpr int kRecnoOffset = 4;  // 4: record number (0 in an inner entry)
inline constexpr int kKeyOffset = 8;    // key bytes

inline constexpr int kMaxKeyLen = 100;
inline constexpr int kNodeSpace = 504;  // bytes for entries: maximum keys = 504 div entry size

inline constexpr uint16_t EntrySizeFor(int key_len) {
  return static_cast<uint16_t>((8 + key_len + 3) / 4 * 4);
}
inline constexpr uint16_t MaxKeysFor(int key_len) {
  return static_cast<uint16_t>(kNodeSpace / EntrySizeFor(key_len));
}

using kelvane::Get16;
using kelvane::Get32;
using kelvane::GetDouble;
using kelvane::Put16;
using kelvane::Put32;
inline void PutDouble(uint8_t* p, double d) {
  std::memcpy(p, &d, 8);
}

// The KeyMaker marker stored in place of an expression, normalised.
inline constexpr const char* kKeyMakerMarkerText =
    "User defined KeyMaker was used to build this index";

}  // namespace kelvane::ndx
