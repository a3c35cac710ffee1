// One run of the evaluator: the W stack and working-pool discipline shared
// by the operators (evaluator.cc) and the built-in functions
// (functions_*.cc). Nothing here allocates.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/expr/compiled_expr.h"
#include "engine/expr/expr_state.h"

namespace kelvane::expr {

struct EvalRun {
  CompiledExpr* e = nullptr;
  ExprEngineState* st = nullptr;
  SItem* w = nullptr;   // the W stack
  int top = -1;         // index of the top item, -1 when empty
  bool failed = false;  // the run cannot go on (stack fault)

  // Reserves n bytes of the pool; nullptr with 354 when they do not fit.
  char* Allocate(size_t n);

  SItem* PushItem(uint16_t type);
  // Pushes a copy of n bytes of text (cut to 255) with a terminator.
  void PushText(const char* text, size_t n, uint16_t type = kTypeC);
  void PushText(std::string_view s) { PushText(s.data(), s.size()); }
  void PushNum(double v, uint16_t type = kTypeN);
  void PushWord(uint16_t v);

  // Pops the top item; nullptr when the stack is empty (run failed).
  SItem* PopItem();
  // Pops a C item: its text (valid until the next push), "" for none.
  std::string_view PopText();
  // Pops a C item and copies its text into scratch buffer k.
  std::string_view PopTextCopy(int k);
  double PopNum();
  uint16_t PopWord();
  // Type of the top item (0 when empty).
  uint16_t TopType() const { return top >= 0 ? w[top].type : 0; }
  // The writable text of the top C item (nullptr when it has none), for the
  // functions that work in place; SetTopLength moves the pool cursor after
  // its new end.
  char* TopText() const { return top >= 0 ? const_cast<char*>(w[top].value.text) : nullptr; }
  void SetTopLength(size_t n);
};

// Runs a built-in function; false when the opcode is not one.
bool RunStringFunction(EvalRun& run, int16_t opcode, uint16_t args);
bool RunNumericFunction(EvalRun& run, int16_t opcode, uint16_t args);
bool RunDateFunction(EvalRun& run, int16_t opcode, uint16_t args);

// STR's number text (NumberToText's result) written without the heap.
size_t StrText(double x, int width, int decimals, char* buf, size_t cap);

// A numeric argument cut toward zero to a 32-bit integer (saturating; NaN 0).
int32_t Trunc32(double v);
// A count or position: the low 16 bits of Trunc32, signed.
int Count16(double v);

}  // namespace kelvane::expr
