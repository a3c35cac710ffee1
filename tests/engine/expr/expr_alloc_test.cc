// The evaluator allocates nothing on a steady run. The counting happens in
// a program of its own (tests/helpers/expr_alloc_probe.cc), whose counting
// allocation functions replace the global ones there only.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

TEST(ExprAllocation, SteadyRunsAllocateNothing) {
  const std::string probe = std::string(KELVANE_TEST_BIN_DIR) + "/expr_alloc_probe";
  FILE* p = ::popen(probe.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ASSERT_EQ(::pclose(p), 0) << out;

  std::istringstream lines(out);
  std::string line;
  int expressions = 0;
  bool compile_counted = false, no_error = false;
  while (std::getline(lines, line)) {
    const std::string first = line.substr(0, line.find('\t'));
    const std::string rest = line.substr(line.find('\t') + 1);
    if (first == "compile") {
      compile_counted = std::stol(rest) > 0;  // the counting works
    } else if (first == "errcode") {
      no_error = rest == "0";
    } else {
      EXPECT_EQ(first, "0") << "allocations in 10,000 runs of " << rest;
      ++expressions;
    }
  }
  EXPECT_EQ(expressions, 13);
  EXPECT_TRUE(compile_counted) << out;
  EXPECT_TRUE(no_error) << out;
}

}  // namespace
