// How kelvane-db shows values, in one place so that ?, DISPLAY, LIST and the
// files COPY TO writes agree. Texts stay in table bytes; the caller converts
// them for the terminal.
//
//   type     shown                         in CSV
//   C        the text with its blanks      without trailing blanks
//   N, F     right-aligned, own decimals   without blanks
//   D        the current date format       the same, without blanks
//   L        .T. or .F.                    T or F
//   M        "Memo" (a memo is stored) or  the whole memo text
//            "memo" (none); ? shows the
//            whole text
//
// A number's decimals are its own: a field's decimals, 0 for the functions
// that count (RECNO, RECCOUNT, LEN, AT, ASC, DAY, MONTH, YEAR, DOW, INT,
// MOD and a difference of dates), the operand's for ABS, MAX, MIN and
// unary minus, and the compiler's decimals for arithmetic.
#pragma once

#include <string>
#include <string_view>

#include "engine/expr/compiled_expr.h"

namespace kelvane::cli {

inline constexpr char kMemoShown[] = "Memo";
inline constexpr char kNoMemoShown[] = "memo";
inline constexpr size_t kLogicalWidth = 3;  // ".T."

// The text of field k of the current record as the table above says; false
// with the error set when it cannot be read. `whole_memo` gives a memo's
// whole text instead of Memo/memo (also in CSV).
bool ShownFieldText(int k, bool csv, bool whole_memo, std::string* text);

// Width and decimals a numeric result is shown with.
struct NumberShape {
  int width = 10;
  int decimals = 0;
};
NumberShape ShapeOf(const CompiledExpr* e);

// The value of `e` after Evaluate, as the table above says.
std::string ShownValue(const CompiledExpr* e, bool csv);

// The hint for a function name written without its parentheses ("RECNO is a
// function: write RECNO()"), for the first such word of `text` outside
// quotes that is not a field of the current area; empty when there is none.
std::string FunctionNameHint(std::string_view text);

}  // namespace kelvane::cli
