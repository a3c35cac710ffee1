// The expression engine (it names itself VUZEDUZO in its messages): compiles
// dBASE expressions against the open tables and evaluates them for the
// current records. Single-threaded; one compilation and one evaluation run
// at a time.
//
// Error state on failure: compile errors are 351 with ErrText
//   "Error in expression : " + message + CR LF + window + CR LF + " [AssignExpr]"
// where message is "Syntax error", "Parser_stack_overflow" or a type
// mismatch text, and the window shows up to 51 characters of the text around
// the place where compiling stopped. 217 for memory. Evaluation reports 358
// (divide by 0), 354 (working pool full), 217 and 356.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/compiled_expr.h"

namespace kelvane {

// Compiles `text` (at most 255 characters; a longer one is refused with
// 351) against the tables open now. An
// ErrCode of 350..363 from an earlier expression is first reset to 0.
// Returns the new CompiledExpr (a member of the engine's registry), or
// nullptr with the error set and nothing left behind.
CompiledExpr* AssignExpr(std::string_view text);

// Where the last failed compile stopped: the index of the last character
// the scanner consumed (the text's length when it ran to the end); -1 when
// the last compile did not fail with 351.
int LastCompileErrorPosition();

// Releases `expr` when it is a live CompiledExpr of the registry and sets it
// to nullptr; otherwise nothing happens.
void FreeExpr(CompiledExpr*& expr);

// Whether `expr` is a live member of the registry.
bool IsLiveExpr(const CompiledExpr* expr);

// Runs `expr` for the current records. Returns the result place (nullptr
// for a null expr): C and M a 0-terminated text, N and D a double, L a
// uint16_t (1 true). Valid until the next Evaluate of the same expression.
// Allocates nothing after the first run.
const void* Evaluate(CompiledExpr* expr);

// The key expression the index engine is working on, and its evaluation.
CompiledExpr*& KeyExprSlot();
const void* EvaluateKeySlot();

// Typed readers of a result (after Evaluate). EvaluateLogical is false for
// a null expression or a non-logical one.
bool EvaluateLogical(CompiledExpr* expr);
double ResultNumber(const CompiledExpr* expr);     // N and D
const char* ResultText(const CompiledExpr* expr);  // C and M; "" when none

// Fills Eng().Hooks.expr and sets Eng().ParserLinked.
void RegisterExprEngine();

}  // namespace kelvane
