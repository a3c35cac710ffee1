// One input of the expression fuzzer: the bytes are compiled as an
// expression against a small table held in memory, and what compiles is
// evaluated for a few records. Shared by the libFuzzer program and the gtest
// that replays the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "tests/engine/expr/expr_fixture.h"

namespace kelvane::fuzz {

inline void SetUpExprTable() {
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  testing::MakeHandArea(1, "LOG",
                        {{"CALL", 'C', 10, 0, "DL1ABC"},
                         {"CAT", 'C', 10, 0, "CQ"},
                         {"NAME", 'C', 20, 0, "Hans"},
                         {"AMT", 'N', 10, 2, "     12.50"},
                         {"QTY", 'N', 5, 0, "   -7"},
                         {"PRICE", 'F', 12, 4, "      1.2500"},
                         {"OK", 'L', 1, 0, "T"},
                         {"SEEN", 'D', 8, 0, "19980102"},
                         {"NOTE", 'M', 10, 0, "         3"}});
  testing::MakeHandArea(2, "OTHER", {{"CALL", 'C', 8, 0, "G4XYZ"}, {"N", 'N', 3, 0, "  1"}});
  Eng().CurrentArea = 1;
  Eng().Hooks.memo.ReadMemoValue = [](int32_t block, char* out, size_t capacity) -> size_t {
    std::string text = "memo " + std::to_string(block) + std::string(400, 'x');
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(out, text.data(), n);
    return n;
  };
}

// Record variants: as filled, blank, and bytes that are not what the field
// types expect.
inline void SetRecord(int variant) {
  WorkArea& a = *AreaAt(1);
  std::vector<uint8_t>& buf = a.Dbf.RecBuf;
  switch (variant % 3) {
    case 0:
      break;
    case 1:
      std::fill(buf.begin(), buf.end(), ' ');
      break;
    default:
      for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i * 37 + 200);
      break;
  }
}

inline int RunExprInput(const uint8_t* data, size_t size) {
  SetUpExprTable();
  std::string text(reinterpret_cast<const char*>(data), size);
  CompiledExpr* e = AssignExpr(text);
  if (!e) return 0;
  for (int variant = 0; variant < 3; ++variant) {
    SetRecord(variant);
    const void* r = Evaluate(e);
    if (r && (e->resultType == 'C' || e->resultType == 'M')) {
      // The text result lies inside the pool and is terminated there.
      volatile size_t n = std::strlen(static_cast<const char*>(r));
      (void)n;
    }
    Evaluate(e);
  }
  FreeExpr(e);
  return 0;
}

}  // namespace kelvane::fuzz
