// The in-memory state of the index engine: one IndexDesc per open NDX file,
// the per-work-area order tables, the engine-wide search state, and the
// aborting failure that unwinds to the public index operation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/index/ndx_format.h"
#include "engine/os/file_system.h"

namespace kelvane {

struct CompiledExpr;
struct WorkArea;

// A caller's key function: the key text of the current record.
using KeyMakerFn = std::string (*)();

inline constexpr int kIndexSlots = 16;
// Deeper than any tree of 2^31 keys can grow; a longer descent is a cycle.
inline constexpr int kMaxTreeDepth = 64;

// One node of the tree in decoded form. An inner node has `keys` entries
// (child, key) and the rightmost child; a leaf has entries (record, key).
struct NodeEntry {
  uint32_t child = 0;
  uint32_t recno = 0;
  std::string key;  // key length bytes
};
struct Node {
  uint32_t number = 0;
  bool leaf = true;
  std::vector<NodeEntry> entries;
  uint32_t rightmost = 0;  // inner nodes only
};

// One level of a position: the node and the entry taken there (for an inner
// node the child followed, `entries.size()` meaning the rightmost child).
struct PathLevel {
  Node node;
  int index = 0;
};

struct IndexDesc {
  IndexDesc() = default;
  IndexDesc(const IndexDesc&) = delete;
  IndexDesc& operator=(const IndexDesc&) = delete;
  ~IndexDesc();  // closes the file if still open

  std::string fileName;  // full path as opened
  os::FileSystem* fs = nullptr;
  os::FileHandle fh = os::kNoFile;

  uint8_t header[ndx::kHeaderSize] = {};  // anchor bytes 0..23
  std::string exprText;                   // as stored at anchor offset 24
  bool exprKey = true;
  CompiledExpr* expr = nullptr;  // owned (released through FreeExpr)
  KeyMakerFn keyMaker = nullptr;
  bool soundex = false;
  bool descending = false;
  bool cacheWanted = false;

  // Node cache of the controlling index: node images in the order of use
  // (a hit moves one place toward the front, a miss takes the last slot
  // when all are in use). Writes go through to the file and into the cached
  // image. Trusted always for an exclusive table; in shared use only while
  // this program holds the read or index lock, and only the images read
  // during that hold (`cacheHold`): the files hold no change stamp that
  // every writer is certain to move (the semaphore's change count wraps at
  // 65536), so nothing cached survives a release of the lock.
  struct CachedNode {
    uint32_t node = 0;
    uint8_t bytes[ndx::kBlockSize];
  };
  std::vector<CachedNode> cache;
  size_t cacheSlots = 0;
  uint64_t cacheHold = 0;

  bool anchorModified = false;
  bool charKey = true;
  bool atBegin = false;
  bool atEnd = false;
  bool stale = false;      // found missing a record's key when it was opened
  std::string currentKey;  // key length bytes of the current record's key

  // Position: root..leaf. `nullPos` is the position past the end (no
  // current entry); the path stays so that a step back finds the last key.
  std::vector<PathLevel> path;
  bool nullPos = true;
  // Nodes of positions given up, kept for their storage: the next reads
  // decode into them instead of allocating anew.
  std::vector<Node> spareNodes;
  // Leaf crossings of the walk in one direction since the last descent from
  // the root: a sound tree has fewer than its blocks, so more means that
  // nodes are shared and the walk would not end.
  int walkDir = 0;
  uint64_t crossings = 0;

  uint32_t Root() const { return ndx::Get32(header + ndx::kRootOffset); }
  uint32_t NextFree() const { return ndx::Get32(header + ndx::kNextFreeOffset); }
  void SetRoot(uint32_t v) { ndx::Put32(header + ndx::kRootOffset, v); }
  void SetNextFree(uint32_t v) { ndx::Put32(header + ndx::kNextFreeOffset, v); }
  // The key type: the result type of the key expression (C for a KeyMaker
  // index), set when the index is opened or built. Anchor byte 9 is written
  // by Kelvane's own builds but not trusted from other programs' files.
  char keyType = 'C';
  char Type() const { return keyType; }
  int KeyLen() const { return ndx::Get16(header + ndx::kKeyLenOffset); }
  int MaxKeys() const { return ndx::Get16(header + ndx::kMaxKeysOffset); }
  int EntrySize() const { return ndx::Get16(header + ndx::kEntrySizeOffset); }
  bool Unique() const { return header[ndx::kUniqueOffset] != 0; }
};

// Per work area: the open indexes in opening order (owned) and in search
// order (slot 1 controls the record order).
struct IndexAreaState : SubsystemState {
  std::array<std::unique_ptr<IndexDesc>, kIndexSlots + 1> openList;  // [1..16]
  std::array<IndexDesc*, kIndexSlots + 1> orderTable{};              // [1..16]
  bool naturalOrder = false;
  int currentOrderNo = 1;
};

// Engine-wide search state.
struct IndexEngineState : SubsystemState {
  int workOrder = 1;
  int keyOrder = 1;
  bool foundFlag = false;
  int32_t recToDelete = 0;
  std::string keyBuf;  // KeyMaker keys
  std::string keyMakerMarker;
};

IndexEngineState& IxState();
// The area's index state, made on first use; nullptr when the area is empty.
IndexAreaState* IxArea(WorkArea* area);
IndexAreaState* IxArea();  // current area
// The index in slot `slot` (1..16) of the current area's order table.
IndexDesc* IxSlot(int slot);

// The aborting failure: the error is recorded and the public operation in
// progress unwinds (each one catches IndexAbort on entry).
struct IndexAbort {};
[[noreturn]] void AbortIndex(uint16_t code, std::string_view text);
// Unwinds when an ordinary failure left ErrCode set.
void AbortIfError();

// Runs `fn` as a public index operation: an IndexAbort inside ends it with
// the error state as recorded; `fallback` is returned then.
// Memory that cannot be had ends the operation with 217.
void ReportIndexMemory();
template <class R, class Fn>
R IndexEntry(R fallback, Fn&& fn) {
  try {
    return fn();
  } catch (const IndexAbort&) {
    return fallback;
  } catch (const std::bad_alloc&) {
    ReportIndexMemory();
    return fallback;
  }
}
template <class Fn>
void IndexEntryVoid(Fn&& fn) {
  try {
    fn();
  } catch (const IndexAbort&) {
  } catch (const std::bad_alloc&) {
    ReportIndexMemory();
  }
}

}  // namespace kelvane
