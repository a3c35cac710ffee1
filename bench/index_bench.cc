// The index engine on a logbook table of 1,000,000 records (nine character
// fields, 213 bytes): building the index on CALL beside reading the table
// and std::sort-ing the same (key, record) pairs in memory; the build's
// peak memory beside its budget; 100,000 random SEEKs beside random GOs in
// record order and binary searches in memory; a full walk in index order
// beside a walk in record order; 100,000 appends with the index open
// beside appends without it. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/index/index_build.h"
#include "engine/index/index_check.h"
#include "engine/index/index_manager.h"
#include "engine/index/index_search.h"
#include "engine/table/dbf_file.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"

namespace {

using namespace kelvane;

constexpr int kRecords = 1000000;
constexpr int kSeeks = 100000;
constexpr int kAppends = 100000;
constexpr int kHeaderLen = 321;  // 32 + 9 * 32 + 1
constexpr int kRecLen = 213;

// Ends the program when `ok` is false or the engine holds an error (the
// index commands report theirs only there).
void Check(bool ok, const char* what) {
  bench::Check(ok && Eng().ErrCode == 0, what);
}

using bench::CallOf;
std::vector<std::string> AllCalls() {
  return bench::AllCalls(kRecords);
}

// The logbook table: CALL from AllCalls' sequence, the rest of every
// record 'x'.
const std::string& TablePath() {
  static std::string path = [] {
    std::string p = bench::ScratchFile("log.dbf");
    bench::WriteLogbookTable(p, kRecords);
    return p;
  }();
  return path;
}

// A fresh engine with the expression and index engines, tables opened
// exclusively.
void FreshEngine() {
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  RegisterIndexEngine();
  Eng().SharedMode = false;
}

void OpenTable(const std::string& options = "") {
  FreshEngine();
  Check(USE(TablePath() + options), "USE");
}

const std::string& IndexPath() {
  static std::string path = [] {
    std::string p = bench::ScratchFile("call.ndx");
    OpenTable();
    MakeIndex("CALL", p);
    Check(true, "MakeIndex");
    CloseAll();
    return p;
  }();
  return path;
}

void BM_BuildIndex(benchmark::State& state) {
  OpenTable();
  for (auto _ : state) {
    MakeIndex("CALL", bench::ScratchFile("build.ndx"));
    Check(true, "MakeIndex");
  }
  state.counters["records/s"] = bench::PerSecond(state, kRecords);
}
BENCHMARK(BM_BuildIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Reading the table in large blocks and sorting (key, record) pairs.
void BM_ReadAndSort(benchmark::State& state) {
  TablePath();
  struct Pair {
    char key[10];
    uint32_t rec;
  };
  for (auto _ : state) {
    int fd = ::open(TablePath().c_str(), O_RDONLY);
    std::vector<Pair> pairs;
    pairs.reserve(kRecords);
    std::vector<uint8_t> buf(size_t(kRecLen) * 300);
    off_t at = kHeaderLen;
    uint32_t rec = 0;
    for (;;) {
      ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
      if (n <= 0) break;
      at += n;
      for (ssize_t o = 0; o + kRecLen <= n && rec < kRecords; o += kRecLen) {
        Pair p;
        std::memcpy(p.key, &buf[o + 1], 10);
        p.rec = ++rec;
        pairs.push_back(p);
      }
      if (rec >= kRecords) break;
    }
    ::close(fd);
    std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
      int c = std::memcmp(a.key, b.key, 10);
      return c != 0 ? c < 0 : a.rec < b.rec;
    });
    benchmark::DoNotOptimize(pairs.data());
  }
}
BENCHMARK(BM_ReadAndSort)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

// Heap bytes in use and their peak, counted by the global allocation
// functions of this program.
static size_t g_live = 0, g_peak = 0;
void* operator new(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  g_live += malloc_usable_size(p);
  if (g_live > g_peak) g_peak = g_live;
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}

namespace {

// Peak heap of a build above what was in use before it, beside the budget.
void BuildPeak(benchmark::State& state, uint64_t budget) {
  OpenTable();
  Eng().IndexBuildBudget = budget;
  for (auto _ : state) {
    const size_t before = g_live;
    g_peak = g_live;
    MakeIndex("CALL", bench::ScratchFile("peak.ndx"));
    Check(true, "MakeIndex");
    const double peak = double(g_peak - before);
    state.counters["peak_MiB"] = peak / (1 << 20);
    state.counters["budget_MiB"] = double(budget) / (1 << 20);
    state.counters["within"] = peak <= double(budget) ? 1 : 0;
  }
  CloseAll();
}
void BM_BuildPeakDefaultBudget(benchmark::State& state) {
  BuildPeak(state, uint64_t{64} << 20);
}
void BM_BuildPeakBudget4MiB(benchmark::State& state) {
  BuildPeak(state, uint64_t{4} << 20);
}
BENCHMARK(BM_BuildPeakDefaultBudget)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BuildPeakBudget4MiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// CHECK INDEX of an index of 10,000,000 keys (a table of one CALL field):
// its peak heap beside the index build's memory budget.
void BM_CheckIndexPeak10M(benchmark::State& state) {
  constexpr int kBig = 10000000;
  const std::string table = bench::ScratchFile("big.dbf");
  std::mt19937 rng(7);
  bench::WriteTable(
      table, {{"CALL", 'C', 10}}, kBig,
      [&rng](int, std::string& rec, const TableDesc&) { rec.replace(1, 10, CallOf(rng())); });
  FreshEngine();
  Check(USE(table), "USE");
  MakeIndex("CALL", bench::ScratchFile("big.ndx"));
  Check(true, "MakeIndex");
  Set_Index_To(bench::ScratchFile("big.ndx"));
  Check(true, "Set_Index_To");
  const uint64_t budget = Eng().IndexBuildBudget;
  for (auto _ : state) {
    const size_t before = g_live;
    g_peak = g_live;
    IndexCheckReport r = CheckIndex(1);
    if (!r.ok || r.keys != kBig) std::exit(4);
    const double peak = double(g_peak - before);
    state.counters["peak_MiB"] = peak / (1 << 20);
    state.counters["budget_MiB"] = double(budget) / (1 << 20);
    state.counters["within"] = peak <= double(budget) ? 1 : 0;
  }
  CloseAll();
  std::remove(table.c_str());
  std::remove(bench::ScratchFile("big.ndx").c_str());
}
BENCHMARK(BM_CheckIndexPeak10M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

std::vector<std::string> SeekKeys() {
  return bench::SeekKeys(kRecords, kSeeks);
}

void BM_Seek(benchmark::State& state) {
  IndexPath();
  std::vector<std::string> keys = SeekKeys();
  OpenTable();
  Set_Index_To(IndexPath());
  Check(true, "Set_Index_To");
  for (auto _ : state) {
    for (const std::string& k : keys) {
      Find(k);
      if (!FoundFlag()) std::exit(2);
    }
  }
  CloseAll();
}
BENCHMARK(BM_Seek)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RandomGo(benchmark::State& state) {
  OpenTable();
  std::mt19937 pick(9);
  std::vector<int32_t> recs;
  for (int i = 0; i < kSeeks; ++i) recs.push_back(int32_t(pick() % kRecords) + 1);
  for (auto _ : state) {
    for (int32_t r : recs) GO(r);
  }
  CloseAll();
}
BENCHMARK(BM_RandomGo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_InMemorySearch(benchmark::State& state) {
  std::vector<std::string> all = AllCalls();
  std::sort(all.begin(), all.end());
  std::vector<std::string> keys = SeekKeys();
  for (auto _ : state) {
    size_t hits = 0;
    for (const std::string& k : keys) hits += std::binary_search(all.begin(), all.end(), k);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_InMemorySearch)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void Walk(bool indexed, benchmark::State& state) {
  IndexPath();
  OpenTable();
  if (indexed) Set_Index_To(IndexPath());
  for (auto _ : state) {
    int n = 0;
    GoTop();
    while (!dEOF()) {
      SKIP(1);
      ++n;
    }
    if (n != kRecords) std::exit(3);
  }
  CloseAll();
}
void BM_WalkIndexOrder(benchmark::State& state) {
  Walk(true, state);
}
void BM_WalkRecordOrder(benchmark::State& state) {
  Walk(false, state);
}
BENCHMARK(BM_WalkIndexOrder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WalkRecordOrder)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void Appends(bool indexed, benchmark::State& state) {
  const std::string path = bench::ScratchFile(indexed ? "app_ix.dbf" : "app.dbf");
  for (auto _ : state) {
    state.PauseTiming();
    FreshEngine();
    std::vector<FieldEntry> defs = bench::LogbookFields();
    Check(CreateDbf(path, defs), "CreateDbf");
    Check(USE(path), "USE");
    if (indexed) {
      Index_On("CALL", bench::ScratchFile("app.ndx"));
      Check(true, "Index_On");
    }
    std::mt19937 rng(5);
    WorkArea& a = *CurrentWorkArea();
    a.Dbf.RecBuf.assign(kRecLen, 'y');
    a.Dbf.RecBuf[0] = ' ';
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) {
      std::string c = CallOf(rng());
      std::memcpy(&a.Dbf.RecBuf[1], c.data(), 10);
      RecordToImage(a);
      Check(Append(), "Append");
    }
    state.PauseTiming();
    CloseAll();
    state.ResumeTiming();
  }
}
void BM_AppendIndexed(benchmark::State& state) {
  Appends(true, state);
}
void BM_AppendUnindexed(benchmark::State& state) {
  Appends(false, state);
}
BENCHMARK(BM_AppendIndexed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_AppendUnindexed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each engine operation beside what it is measured against.
  static const char* const kRatios[][2] = {
      {"BM_BuildIndex", "BM_ReadAndSort"},        {"BM_Seek", "BM_RandomGo"},
      {"BM_Seek", "BM_InMemorySearch"},           {"BM_WalkIndexOrder", "BM_WalkRecordOrder"},
      {"BM_AppendIndexed", "BM_AppendUnindexed"},
  };
  std::printf("Ratios of wall time:\n");
  for (const auto& [a, b] : kRatios) reporter.PrintRatio(a, b);
  benchmark::Shutdown();
  return 0;
}
