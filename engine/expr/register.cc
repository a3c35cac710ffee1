// Registration of the expression engine's entry points for the table and
// index engines.
#include "engine/engine_state.h"
#include "engine/expr/expr.h"

namespace kelvane {
namespace {

CompiledExpr* AssignHook(const std::string& text) { return AssignExpr(text); }
void FreeHook(CompiledExpr*& expr) { FreeExpr(expr); }

}  // namespace

void RegisterExprEngine() {
  ExprHooks& h = Eng().Hooks.expr;
  h.AssignExpr = &AssignHook;
  h.FreeExpr = &FreeHook;
  h.EvaluateLogical = &EvaluateLogical;
  h.Evaluate = &Evaluate;
  Eng().ParserLinked = true;
}

}  // namespace kelvane
