/*
 * Creates the engine-wide and per-area index state on first use, finds index slots in it, and
 * turns an error into the IndexAbort exception that unwinds a tree operation.
 */
#include "engine/base/errors.h"
#include "engine/index/index_desc.h"
#include "engine/table/work_area.h"

namespace kelvane {

IndexEngineState& IxState() {
  auto& slot = Eng().IndexEngine;
  if (!slot) slot = std::make_unique<IndexEngineState>();
  return static_cast<IndexEngineState&>(*slot);
}

IndexAreaState* IxArea(WorkArea* area) {
  if (!area) return nullptr;
  if (!area->IndexData) area->IndexData = std::make_unique<IndexAreaState>();
  return static_cast<IndexAreaState*>(area->IndexData.get());
}

IndexAreaState* IxArea() {
  return IxArea(CurrentWorkArea());
}

// Slots count from 1, so 0 and kIndexSlots + 1 both give nullptr. Unlike IxArea, this lookup
// doesn't create the area's state when there is none.
IndexDesc* IxSlot(int slot) {
  if (slot < 1 || slot > kIndexSlots) return nullptr;
  WorkArea* a = CurrentWorkArea();
  if (!a || !a->IndexData) return nullptr;
  return static_cast<IndexAreaState*>(a->IndexData.get())->orderTable[slot];
}

void AbortIndex(uint16_t code, std::string_view text) {
  SetError(code, text);
  throw IndexAbort{};
}

void ReportIndexMemory() {
  SetError(kErrNoMemory, " [ZUZUR]");
}

void AbortIfError() {
  if (Eng().ErrCode != 0) throw IndexAbort{};
}

}  // namespace kelvane
