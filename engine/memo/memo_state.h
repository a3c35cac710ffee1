// The memo engine's engine-wide reader and stream state. There is one set
// for the whole engine: at most one MemoStream may be open at a time, and
// every GetMemo replaces the lines it holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/memo/memo_layout.h"

namespace kelvane {

// Slots 1..1024 are LineCache[0..1023]; an empty slot holds no text at all,
// which differs from a slot holding an empty line.
using LineSlots = std::array<std::optional<std::string>, dbt::kMaxLines>;

struct MemoEngineState final : SubsystemState {
  std::unique_ptr<LineSlots> LineCache;  // absent until a stream opens
  int16_t LineCount = 1;
  int16_t NextLine = 1;
  std::string PendingText;      // written since the last completed line
  uint32_t BlocksLastRead = 0;  // 512-byte reads of the latest GetMemo
};

// The memo engine's state in Eng().MemoEngine, created on first use.
MemoEngineState& MemoState();

// Creates the LineCache when absent (every slot empty); false when the
// memory cannot be had.
bool EnsureLineCache();
// Empties every slot (the cache stays).
void EmptyLineCache();

}  // namespace kelvane
