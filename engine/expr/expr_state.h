// Private state of the expression engine, kept in Eng().ExprEngine: the
// registry of live compiled expressions, the index engine's key slot and the
// scratch texts of the evaluator.
#pragma once

#include <memory>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/expr/compiled_expr.h"

namespace kelvane {

inline constexpr size_t kScratchSize = 256;  // a text of up to 255 characters

struct ExprEngineState : SubsystemState {
  std::vector<std::unique_ptr<CompiledExpr>> registry;
  CompiledExpr* keySlot = nullptr;
  int lastErrorPosition = -1;  // of the last failed compile (351)
  // Copies of popped operands, so that a push cannot overwrite them.
  char scratch[3][kScratchSize] = {};
};

// The engine's state, made on first use.
ExprEngineState& ExprState();
// The state when it exists (nullptr after ResetEngine until first use).
ExprEngineState* ExprStateIfAny();

}  // namespace kelvane
