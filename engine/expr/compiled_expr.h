// A compiled dBASE expression: postfix code (the S stack), the working stack
// of the evaluator (the W stack), the working pool for character values and
// the description of the result. Made by AssignExpr, run by Evaluate,
// released by FreeExpr (engine/expr/expr.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvane {

// Value-type codes of S and W items.
inline constexpr uint16_t kTypeC = 331;  // character: 0-terminated text in the pool
inline constexpr uint16_t kTypeN = 332;  // numeric: double
inline constexpr uint16_t kTypeL = 333;  // logical: 16-bit word, 1 or 0
inline constexpr uint16_t kTypeD = 334;  // date: double, Julian day number, 0 blank
inline constexpr uint16_t kTypeM = 335;  // memo: 0-terminated text in the pool

// Operation codes. Functions use their keyword token as opcode.
namespace op {
inline constexpr int16_t kDatum = 0;
inline constexpr int16_t kEnd = -1;
inline constexpr int16_t kAbs = 257, kAsc = 259, kAt = 261, kBof = 262, kCdow = 264, kChr = 266,
                         kCmonth = 267, kCtod = 269, kDate = 270, kDay = 271, kDeleted = 272,
                         kDow = 274, kDtoc = 275, kDtos = 277, kEof = 278, kFound = 282, kIif = 283,
                         kInt = 284, kLeft = 288, kLen = 289, kLower = 292, kLtrim = 293,
                         kMax = 294, kMin = 295, kMod = 296, kMonth = 297, kReccount = 299,
                         kRecno = 300, kReplicate = 301, kRight = 302, kRound = 303, kRtrim = 305,
                         kSoundex = 308, kSpace = 310, kStr = 311, kStuff = 312, kSubstr = 313,
                         kTrim = 316, kUpper = 318, kVal = 319, kYear = 320;
// Field fetches: plain 321..325 (C N L D M), aliased 326..330.
inline constexpr int16_t kFieldC = 321, kFieldN = 322, kFieldL = 323, kFieldD = 324, kFieldM = 325,
                         kAliasC = 326, kAliasN = 327, kAliasL = 328, kAliasD = 329, kAliasM = 330;
inline constexpr int16_t kAddNN = 347, kAddND = 348, kAddDN = 349, kAddCC = 350, kSubNN = 351,
                         kSubDN = 352, kSubDD = 353, kSubCC = 354, kMul = 355, kDiv = 356,
                         kPow = 357, kEqN = 358, kEqD = 359, kEqC = 360, kEqL = 361, kExactC = 362,
                         kContains = 363, kGtN = 364, kGtD = 365, kGtC = 366, kLtN = 367,
                         kLtD = 368, kLtC = 369, kNeN = 370, kNeD = 371, kNeC = 372, kNeL = 373,
                         kLeN = 374, kLeD = 375, kLeC = 376, kGeN = 377, kGeD = 378, kGeC = 379,
                         kOr = 380, kAnd = 381, kNot = 382, kNeg = 383;
}  // namespace op

// One item of the S stack or the W stack.
struct SItem {
  int16_t opcode = 0;     // 0 datum, -1 end, else an operation
  uint16_t argCount = 0;  // operands the operation takes
  uint16_t type = 0;      // value type of a datum
  union Value {
    const char* text;  // C, M
    double num;        // N, D
    uint16_t word;     // L (also field and work-area numbers)
  } value{};
};

inline constexpr uint16_t kMemoPoolSize = 256;
inline constexpr uint8_t kDefaultDecimals = 2;

struct CompiledExpr {
  std::string source;    // the text as compiled (at most 255 characters)
  char resultType = 0;   // 'C', 'N', 'L', 'D' or 'M'
  uint16_t width = 0;    // display width of the result
  uint8_t decimals = 0;  // decimals of an N result
  // Where Evaluate leaves the result: C and M the start of the pool; N, D
  // and L the value of the bottom W item, null until the first Evaluate.
  void* result = nullptr;

  std::vector<std::unique_ptr<char[]>> literals;  // texts of character literals
  std::vector<SItem> sStack;                      // postfix code, ends with kEnd
  // The W stack: made on the first Evaluate with room for the deepest point
  // the code reaches, then reused; never moves, so `result` stays valid.
  std::unique_ptr<SItem[]> wStack;
  uint16_t wDepth = 0;  // the deepest W stack the code needs (compile time)

  uint16_t poolSize = 0;
  std::unique_ptr<char[]> poolBase;  // absent when poolSize is 0
  char* poolNext = nullptr;
};

}  // namespace kelvane
