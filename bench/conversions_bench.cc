// The conversions every field value passes through: number texts read from
// and written to numeric fields, and date texts shown and read back. Figures
// only; they show whether a change makes reading a large table slower.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/expr/dates.h"

namespace {

using namespace kelvane;

const std::vector<std::string>& NumberTexts() {
  static const std::vector<std::string> texts = {"      12.50", "-3", "12345.678", "  1e3", ".5",
                                                 "99999999.99", "0",  "  -0.001"};
  return texts;
}

void BM_TextToNumber(benchmark::State& state) {
  const auto& texts = NumberTexts();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextToNumber(texts[i++ % texts.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToNumber);

void BM_NumberToText(benchmark::State& state) {
  const double values[] = {12.5, -3, 12345.678, 1000, 0.5, 99999999.99, 0, -0.001};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(NumberToText(values[i++ % 8], 10, 2));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberToText);

void BM_DisplayText(benchmark::State& state) {
  ResetEngine();
  int32_t day = DateFromParts(1998, 1, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DisplayText(day));
    day = day >= kLastShownDay ? kDayBeforeYearOne + 1 : day + 37;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayText);

void BM_TextToDate(benchmark::State& state) {
  ResetEngine();
  const std::string texts[] = {"01/02/98", "12/31/1999", "2/29/00", " 7/ 4/85"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(TextToDate(texts[i++ % 4]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToDate);

}  // namespace

BENCHMARK_MAIN();
