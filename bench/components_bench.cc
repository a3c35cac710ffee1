// Walking a table of 1,000,000 records one record at a time: straight on
// the engine (GoTop, SKIP) and through a table component's data set with
// three links attached (an edit, a combo and a grid of 10 rows). The
// program prints the ratio of the two walks at the end; the layer should
// add no more than a small constant per move.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "components/data_link.h"
#include "components/data_set.h"
#include "components/session.h"
#include "components/tz_dbf.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/index_manager.h"
#include "engine/startup.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"

namespace {

constexpr int32_t kRecords = 1000000;

class CountingLink : public kelvane::TTzDataLink {
 public:
  void DataSetChanged() override { ++events; }
  void DataSetScrolled(int) override { ++events; }
  void RecordChanged(kelvane::TTzField*) override { ++events; }
  long events = 0;
};

// The walked table: CALL "C<i>" (1-based) and a blank NAME.
std::string MakeTable() {
  static std::string path;
  if (!path.empty()) return path;
  path = kelvane::bench::ScratchFile("walk.dbf");
  kelvane::bench::WriteTable(path, {{"CALL", 'C', 10}, {"NAME", 'C', 25}}, kRecords,
                             [](int i, std::string& rec, const kelvane::TableDesc&) {
                               const std::string call = "C" + std::to_string(i + 1);
                               rec.replace(1, call.size(), call);
                             });
  return path;
}

void Start() {
  kelvane::ResetEngine();
  kelvane::StartEngine();
  kelvane::RegisterIndexEngine();
  kelvane::ShowErrorsOff();
  kelvane::InitComponentLayer(kelvane::RegionalSettings());
}

long EngineWalk(const std::string& path) {
  kelvane::Select(1);
  kelvane::USE(path + " ALIAS WALK");
  long moves = 0;
  kelvane::GoTop();
  while (!kelvane::dEOF()) {
    kelvane::SKIP(1);
    ++moves;
  }
  kelvane::CloseArea();
  return moves;
}

long DataSetWalk(const std::string& path) {
  kelvane::TTzDbf table;
  kelvane::TzDbfSettings s;
  s.Name = "Walker";
  s.DbfFileName = path;
  s.Active = true;
  s.CreateIfNotFound = false;
  CountingLink edit, combo, grid;
  grid.SetBufferCount(10);
  edit.SetDataSource(&table);
  combo.SetDataSource(&table);
  grid.SetDataSource(&table);
  table.LoadSettings(s);
  kelvane::TTzDataSet* ds = table.DataSet();
  long moves = 0;
  ds->First();
  while (ds->Next()) ++moves;
  return moves + 1;
}

// One walk per iteration, counted in nanoseconds per move.
void RunWalk(benchmark::State& state, long (*walk)(const std::string&)) {
  std::string path = MakeTable();
  Start();
  for (auto _ : state) benchmark::DoNotOptimize(walk(path));
  state.counters["ns_per_move"] =
      benchmark::Counter(double(kRecords) * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EngineWalk(benchmark::State& state) {
  RunWalk(state, EngineWalk);
}
BENCHMARK(BM_EngineWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataSetWalkThreeLinks(benchmark::State& state) {
  RunWalk(state, DataSetWalk);
}
BENCHMARK(BM_DataSetWalkThreeLinks)->Unit(benchmark::kMillisecond)->Iterations(3);

double Seconds(long (*walk)(const std::string&), const std::string& path, long* moves) {
  auto t0 = std::chrono::steady_clock::now();
  *moves = walk(path);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::string path = MakeTable();
  Start();
  long engine_moves = 0, layer_moves = 0;
  double engine = Seconds(EngineWalk, path, &engine_moves);
  double layer = Seconds(DataSetWalk, path, &layer_moves);
  std::printf("engine walk: %ld moves in %.3f s (%.0f ns/move)\n", engine_moves, engine,
              engine * 1e9 / double(engine_moves));
  std::printf("data set walk, three links: %ld moves in %.3f s (%.0f ns/move)\n", layer_moves,
              layer, layer * 1e9 / double(layer_moves));
  std::printf("ratio data set / engine: %.2f\n", layer / engine);
  benchmark::Shutdown();
  return 0;
}
