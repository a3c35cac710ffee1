// One open table in one of the 35 work-area slots, and the slot queries.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/table/table_desc.h"

namespace kelvane {

struct CompiledExpr;

// Lock states of a work area (shared use).
enum LockState : uint8_t { kLockNone = 0, kLockAppend = 2, kLockRecords = 3 };

// What the record image was last made from: the record's bytes and the
// image they gave (both empty after ClearRecord), and which fields a caller
// has taken the address of since. A field whose slot still equals its base
// slot and whose address was not taken is unchanged: it is written back as
// the bytes it was read from.
struct ImageBase {
  std::vector<uint8_t> record;
  std::vector<uint8_t> image;
  std::vector<bool> touched;  // by field, from field 1
};

struct WorkArea {
  TableDesc Dbf;  // the table descriptor

  // The record image: the caller's block or one the engine allocated.
  uint8_t* Image = nullptr;
  uint16_t ImageSize = 0;
  bool OwnsImage = false;
  std::vector<uint8_t> OwnImage;    // storage of Image when OwnsImage
  std::vector<uint8_t> SavedImage;  // second image used while a record is replaced
  ImageBase Base;                   // what the image was last made from

  CompiledExpr* Filter = nullptr;  // released through the expression engine
  std::string Alias;               // at most 10 characters

  uint8_t LockState = kLockNone;
  uint16_t LockCount = 0;
  std::vector<int32_t> LockList;  // locked record numbers
  bool Exclusive = false;
  bool ReopenedExclusive = false;  // set by ReopenDbf(true)

  // Private per-area state of the index and memo engines.
  std::unique_ptr<SubsystemState> IndexData;
  std::unique_ptr<SubsystemState> MemoData;
};

// A new, empty work area for a slot of EngineState::Areas.
WorkAreaPtr MakeWorkArea();

// The work area of slot n (1..35), or nullptr when the slot is empty.
inline WorkArea* AreaAt(int n) {
  return n >= 1 && n <= kMaxAreas ? Eng().Areas[n].get() : nullptr;
}
// The current work area, or nullptr when it is empty.
inline WorkArea* CurrentWorkArea() {
  return AreaAt(Eng().CurrentArea);
}

}  // namespace kelvane
