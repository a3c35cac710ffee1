// The scanner of the expression compiler: turns the text into tokens one at
// a time, resolves field names against the open work areas and keeps the
// trackers from which the result's width, decimals and pool size follow.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/expr/compiled_expr.h"

namespace kelvane::expr {

// Token codes: one-character operators are their character code, end of
// input is 0, the rest as below (a function's token is also its opcode).
namespace tok {
inline constexpr int kEnd = 0;
inline constexpr int kFieldC = 321, kFieldN = 322, kFieldL = 323, kFieldD = 324, kFieldM = 325;
inline constexpr int kAliasC = 326, kAliasM = 330;
inline constexpr int kCharLit = 331, kNumLit = 332;
inline constexpr int kUnknownName = 336, kFalse = 337, kTrue = 338, kNot = 339, kOr = 340,
                     kAnd = 341, kNotEqual = 342, kLessEq = 343, kGreaterEq = 344, kExact = 345,
                     kContains = 346;
}  // namespace tok

struct Token {
  int kind = tok::kEnd;
  double number = 0;           // numeric literal
  const char* text = nullptr;  // character literal (block of the literal store)
  uint16_t fieldNo = 0;        // fields: 1-based field number
  uint16_t areaNo = 0;         // aliased fields: work-area number
};

// Keyword lookup by exact name; kUnknownName when the name is not listed.
int KeywordToken(std::string_view name, uint16_t* pool_reserve);
// Full name of a function token, for messages ("REPLICATE").
const char* FunctionName(int token);

class Scanner {
 public:
  // `text` is cut to 255 characters; literal blocks go into `store`.
  Scanner(std::string_view text, CompiledExpr& store);

  Token Next();

  // Read position (index of the next character).
  int Position() const { return pos_; }
  const char* Text() const { return buf_; }
  // Set when a literal block could not be had (217 is already reported).
  bool OutOfMemory() const { return out_of_memory_; }

  uint8_t lastWidth = 0;
  uint8_t decimalsSeen = 19;  // above 18: unset
  int poolNeed = 0;

 private:
  int Get();  // next character (upper-cased unless raw), -1 at the end
  int GetRaw();
  void Back() {
    if (pos_ > 0) --pos_;
  }
  Token Number(int first);
  Token Literal(int quote);
  Token Name(int first);
  int ResolveField(std::string_view name, size_t alias_len, Token& t);

  char buf_[256] = {};
  int pos_ = 0;
  CompiledExpr& store_;
  bool out_of_memory_ = false;
};

}  // namespace kelvane::expr
