// Expression engine costs over the logbook layout (nine character fields,
// 213-byte records, category field CAT):
//   - COUNT FOR CAT = "CQ" over 1,000,000 records beside the same walk
//     without a condition (goal: at most twice the plain walk);
//   - the same count through Set_Filter_To (the navigation evaluates it);
//   - compiling a filter of 20 terms, 100,000 times.
// After the Google Benchmark runs, the ratios are measured once more in the
// same process and printed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/table/filter_search.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"

namespace {

using namespace kelvane;

// A multiple of four, so a quarter of it, 250,000, is exactly the count of CQ records that the
// benchmarks check against.
constexpr int kRecords = 1000000;

const char* const kCategories[] = {"CQ", "MUGSHOT", "DX", "TEST"};

std::string TablePath() {
  return bench::ScratchFile("log.dbf");
}

// The table, built once: every fourth record is in category CQ.
void BuildTable() {
  const std::string path = TablePath();
  // A file already at this path is used as it stands, so only the first caller pays for writing
  // it.
  if (::access(path.c_str(), F_OK) == 0) return;
  bench::WriteTable(path, bench::LogbookFields(), kRecords,
                    [](int i, std::string& rec, const TableDesc& d) {
                      const std::string call = "DL" + std::to_string(i);
                      // Byte 0 of a DBF record is the deletion mark, so the first field starts at
                      // 1. Replacing as many bytes as are written keeps the record length
                      // unchanged.
                      rec.replace(1, call.size(), call);
                      const std::string cat = kCategories[i % 4];
                      rec.replace(bench::FieldOffset(d, "CAT"), cat.size(), cat);
                    });
}

// Every benchmark starts from a reset engine, because BM_WalkWithFilterSet ends with its filter
// still set. With error display off, a failed USE shows only in its result, hence the abort.
void OpenTable() {
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  if (!USE(TablePath() + " EXCLUSIVE")) std::abort();
}

// Counts the records that navigation stops at: all 1,000,000 without a filter, 250,000 with the CQ
// filter set.
int64_t WalkPlain() {
  int64_t n = 0;
  for (GoTop(); !dEOF(); SKIP(1)) ++n;
  return n;
}

// Same loop as WalkPlain plus one evaluation per record, so the difference in time is the cost of
// the condition.
int64_t CountFor(CompiledExpr* cond) {
  int64_t n = 0;
  for (GoTop(); !dEOF(); SKIP(1)) n += EvaluateLogical(cond) ? 1 : 0;
  return n;
}

// A filter of 20 comparisons joined by .OR. and .AND. (within the 255
// characters an expression may have).
std::string TwentyTerms() {
  const char* const terms[] = {"CAT='CQ'", "QTH>'B'", "CAT#'X'", "QTH<'Z'"};
  std::string text;
  for (int i = 0; i < 20; ++i) {
    if (i > 0) text += i % 2 ? ".OR. " : ".AND. ";  // a blank ends the name
    text += terms[i % 4];
  }
  // The terms take 5 * (8 + 7 + 7 + 7) = 145 characters and the joins 10 * 5 + 9 * 6 = 104, so the
  // text has 249 and only 6 are left.
  if (text.size() > 255) std::abort();
  return text;
}

void FreeExprChecked(const std::string& text);
// The caller owns the result and must pass it to FreeExpr.
CompiledExpr* CompileOrDie(const std::string& text) {
  CompiledExpr* e = AssignExpr(text);
  if (!e) {
    std::fprintf(stderr, "%s\n", Eng().ErrText.c_str());
    std::abort();
  }
  return e;
}

// Proves outside the timed loops that the text compiles, since those loops don't test for null.
void FreeExprChecked(const std::string& text) {
  CompiledExpr* e = CompileOrDie(text);
  FreeExpr(e);
}

void BM_WalkWithoutFilter(benchmark::State& state) {
  BuildTable();
  OpenTable();
  for (auto _ : state) benchmark::DoNotOptimize(WalkPlain());
  state.counters["records"] = kRecords;
}

void BM_CountForCatEqCq(benchmark::State& state) {
  BuildTable();
  OpenTable();
  CompiledExpr* cond = CompileOrDie("CAT = \"CQ\"");
  int64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = CountFor(cond));
  if (n != kRecords / 4) state.SkipWithError("wrong count");
  FreeExpr(cond);
}

void BM_WalkWithFilterSet(benchmark::State& state) {
  BuildTable();
  OpenTable();
  Set_Filter_To("CAT = \"CQ\"");
  int64_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = WalkPlain());
  if (n != kRecords / 4) state.SkipWithError("wrong count");
}

void BM_Compile20Terms(benchmark::State& state) {
  BuildTable();
  OpenTable();
  const std::string text = TwentyTerms();
  FreeExprChecked(text);
  for (auto _ : state) {
    // One iteration is 100,000 compiles, so a reported 500 ms means 5 us each.
    for (int i = 0; i < 100000; ++i) {
      CompiledExpr* e = AssignExpr(text);
      benchmark::DoNotOptimize(e);
      FreeExpr(e);
    }
  }
  state.counters["compiles"] = 100000;
}

BENCHMARK(BM_WalkWithoutFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountForCatEqCq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkWithFilterSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile20Terms)->Unit(benchmark::kMillisecond);

void PrintRatios() {
  BuildTable();
  OpenTable();
  CompiledExpr* cond = CompileOrDie("CAT = \"CQ\"");
  // Being volatile, it forces each result to be stored, so the measured work can't be optimized
  // away.
  volatile int64_t sink = 0;
  double plain = bench::BestSeconds([&] { sink = WalkPlain(); });
  double counted = bench::BestSeconds([&] { sink = CountFor(cond); });
  // Set only after the first two measurements; earlier, it would cut their walks to the CQ
  // records.
  Set_Filter_To("CAT = \"CQ\"");
  double filtered = bench::BestSeconds([&] { sink = WalkPlain(); });
  Set_Filter_To("");
  const std::string text = TwentyTerms();
  FreeExprChecked(text);
  double compile = bench::BestSeconds(
      [&] {
        for (int i = 0; i < 100000; ++i) {
          CompiledExpr* e = AssignExpr(text);
          FreeExpr(e);
        }
      },
      1);
  CompiledExpr* twenty = CompileOrDie(text);
  // The walks end at EOF. This returns to a real record, and all 100,000 evaluations then read
  // that one without moving.
  GoTop();
  double eval = bench::BestSeconds(
      [&] {
        for (int i = 0; i < 100000; ++i) sink = EvaluateLogical(twenty);
      },
      1);
  std::printf("\nwalk of %d records without a filter: %.1f ms\n", kRecords, plain * 1e3);
  std::printf("COUNT FOR CAT = \"CQ\":               %.1f ms  ratio %.2f (goal <= 2)\n",
              counted * 1e3, counted / plain);
  std::printf("walk with SET FILTER TO CAT = \"CQ\":  %.1f ms  ratio %.2f\n", filtered * 1e3,
              filtered / plain);
  // Both times cover 100,000 rounds, so their ratio needs no scaling.
  std::printf(
      "compile of a 20-term filter:        %.2f us each (100,000: %.0f ms); "
      "one evaluation %.2f us; compile/evaluate %.1f\n",
      compile / 1e5 * 1e6, compile * 1e3, eval / 1e5 * 1e6, compile / eval);
  // Both expressions are released before the engine they were compiled in is reset.
  FreeExpr(cond);
  FreeExpr(twenty);
  ResetEngine();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Does its own setup and timing, so the ratios are printed whichever benchmarks the command line
  // selected.
  PrintRatios();
  return 0;
}
