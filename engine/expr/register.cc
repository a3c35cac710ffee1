// Registration of the expression engine's entry points for the table and
// index engines.
#include "engine/base/engine_state.h"
#include "engine/expr/expr.h"

namespace kelvane {
namespace {

CompiledExpr* AssignHook(const std::string& text) {
  return AssignExpr(text);
}
void FreeHook(CompiledExpr*& expr) {
  FreeExpr(expr);
}
char ResultTypeHook(const CompiledExpr* expr) {
  return expr ? expr->resultType : 0;
}

}  // namespace

void RegisterExprEngine() {
  ExprHooks& h = Eng().Hooks.expr;
  h.AssignExpr = &AssignHook;
  h.FreeExpr = &FreeHook;
  h.EvaluateLogical = &EvaluateLogical;
  h.Evaluate = &Evaluate;
  h.ResultType = &ResultTypeHook;
  Eng().ParserLinked = true;
}

}  // namespace kelvane
