// Replays the kept inputs of the expression fuzzer (seeds and the inputs
// that once crashed it) under the test build's sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/fuzz/expr_fuzz_target.h"

namespace kelvane {
namespace {

TEST(ExprFuzzReplay, KeptInputsRunClean) {
  const std::filesystem::path dir =
      std::filesystem::path(KELVANE_SOURCE_DIR) / "tests/fuzz/corpus/expr_fuzzer";
  int files = 0, crash_inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().filename().string());
    fuzz::RunExprInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++files;
    if (entry.path().filename().string().rfind("crash-", 0) == 0) ++crash_inputs;
  }
  EXPECT_GT(files, 0);
  EXPECT_GT(crash_inputs, 0);
}

TEST(ExprFuzzReplay, OverlongAliasedNameIsAnUnknownName) {
  // A name of more than 80 characters cut just before its arrow.
  fuzz::SetUpExprTable();
  std::string text = std::string(80, 'A') + "->CALL";
  EXPECT_EQ(AssignExpr(text), nullptr);
  EXPECT_EQ(Eng().ErrCode, 351);
}

}  // namespace
}  // namespace kelvane
