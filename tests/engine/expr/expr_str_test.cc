// STR writes its text without the heap; it must say exactly what the
// engine's number conversion says for every value, width and decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "engine/base/conversions.h"
#include "engine/expr/eval_run.h"

namespace kelvane {
namespace {

// Runs StrText into a stack buffer and turns the result into a string, using the returned length
// and not a terminator. The test compares it with NumberToText for a table of awkward values and
// then for random ones.
std::string Str(double x, int width, int decimals) {
  char buf[256];
  size_t n = expr::StrText(x, width, decimals, buf, sizeof buf);
  return std::string(buf, n);
}

TEST(ExprStr, AgreesWithTheNumberConversion) {
  // Both zeros, values on or near a rounding half, sizes around 1e36, infinities and NaN: the
  // places where two conversions are most likely to differ.
  const double fixed[] = {0.0,
                          -0.0,
                          1,
                          -1,
                          0.5,
                          -0.5,
                          2.5,
                          -2.5,
                          0.125,
                          0.005,
                          0.0049999,
                          9.995,
                          99.95,
                          999999.5,
                          1e-7,
                          -1e-7,
                          123456789012345678.0,
                          1e35,
                          9.99999999999999e35,
                          1e36,
                          -1e36,
                          1e300,
                          3.14159,
                          12345.678,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          4.35,
                          1.005,
                          0.045};
  int compared = 0;
  for (double x : fixed) {
    for (int d = 0; d <= 19; ++d) {
      // Width 300 asks for more than the 256 bytes that Str provides.
      for (int w : {0, 1, 5, 10, 20, 40, 300}) {
        ASSERT_EQ(Str(x, w, d), NumberToText(x, w, d)) << x << " " << w << " " << d;
        ++compared;
      }
    }
  }
  std::mt19937_64 rng(20261222);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-25, 40), decimals(0, 18), width(0, 40);
  for (int i = 0; i < 200000; ++i) {
    double x = mantissa(rng) * std::pow(10.0, exponent(rng));
    // Rounds to thousandths and adds 0.0005, so 1.234 becomes about 1.2345, a near tie when three
    // decimals are asked for.
    if (i % 7 == 0) x = std::round(x * 1000) / 1000 + 0.0005;  // near halves
    int d = decimals(rng), w = width(rng);
    ASSERT_EQ(Str(x, w, d), NumberToText(x, w, d)) << x << " " << w << " " << d;
    ++compared;
  }
  // The table adds 30 * 20 * 7 = 4,200 comparisons to the 200,000 random ones, so the count passes
  // only if both loops ran.
  EXPECT_GT(compared, 200000);
}

}  // namespace
}  // namespace kelvane
