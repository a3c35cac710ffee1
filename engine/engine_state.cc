/*
 * Keeps the single engine state behind Eng(), made on first use. ResetEngine closes the open table
 * files and puts a new state in its place, so references taken from Eng() before it must not be
 * used afterwards.
 */
#include "engine/engine_state.h"

#include "engine/table/work_area.h"

namespace kelvane {

EngineState::EngineState() = default;
EngineState::~EngineState() = default;

namespace {
EngineState*& StatePtr() {
  static EngineState* state = new EngineState();  // lives until exit: shutdown runs late
  return state;
}
}  // namespace

EngineState& Eng() {
  return *StatePtr();
}

void ResetEngine() {
  EngineState*& state = StatePtr();
  os::FileSystem* fs = state->Fs;
  for (auto& area : state->Areas) {
    if (area && area->Dbf.FileHandle != os::kNoFile) fs->Close(area->Dbf.FileHandle);
  }
  delete state;
  state = new EngineState();
}

}  // namespace kelvane
