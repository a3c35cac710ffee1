#include "engine/base/engine_state.h"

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
  // Each area's deleter closes the table file it still holds.
  for (auto& area : state->Areas) area.reset();
  delete state;
  state = new EngineState();
}

}  // namespace kelvane
