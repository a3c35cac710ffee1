// libFuzzer target: random texts to the expression compiler; what compiles
// is evaluated against a small table.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/expr_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return kelvane::fuzz::RunExprInput(data, size);
}
