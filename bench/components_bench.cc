// Walking a table of 1,000,000 records one record at a time: straight on
// the engine (GoTop, SKIP) and through a table component's data set with
// three links attached (an edit, a combo and a grid of 10 rows). The
// program prints the ratio of the two walks at the end; the layer should
// add no more than a small constant per move.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "components/data_link.h"
#include "components/data_set.h"
#include "components/session.h"
#include "components/tz_dbf.h"
#include "engine/engine_state.h"
#include "engine/index/index_manager.h"
#include "engine/startup.h"
#include "engine/table/dbf_file.h"
#include "engine/table/errors.h"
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

std::string MakeTable() {
  static std::string path;
  if (!path.empty()) return path;
  char tmpl[] = "/tmp/kelvane-components-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  path = dir + "/walk.dbf";
  std::vector<kelvane::FieldEntry> defs = {{"CALL", 'C', 10, 0, 0}, {"NAME", 'C', 25, 0, 0}};
  kelvane::CreateDbf(path, defs);
  // Records are written straight into the file; the header gets the count.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  char header[32];
  f.read(header, 32);
  uint16_t header_len = uint8_t(header[8]) | uint8_t(header[9]) << 8;
  uint16_t rec_len = uint8_t(header[10]) | uint8_t(header[11]) << 8;
  std::string rec(rec_len, ' ');
  std::string block;
  block.reserve(size_t(rec_len) * 10000);
  f.seekp(header_len);
  for (int32_t i = 1; i <= kRecords; ++i) {
    std::snprintf(&rec[1], 11, "C%-9d", i);
    rec[11] = ' ';
    block += rec;
    if (i % 10000 == 0) {
      f.write(block.data(), std::streamsize(block.size()));
      block.clear();
    }
  }
  f.put(0x1A);
  uint32_t n = kRecords;
  f.seekp(4);
  f.write(reinterpret_cast<const char*>(&n), 4);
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

void BM_EngineWalk(benchmark::State& state) {
  std::string path = MakeTable();
  Start();
  for (auto _ : state) benchmark::DoNotOptimize(EngineWalk(path));
  state.counters["ns_per_move"] = benchmark::Counter(
      double(kRecords) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataSetWalkThreeLinks(benchmark::State& state) {
  std::string path = MakeTable();
  Start();
  for (auto _ : state) benchmark::DoNotOptimize(DataSetWalk(path));
  state.counters["ns_per_move"] = benchmark::Counter(
      double(kRecords) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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
  std::string dir = path.substr(0, path.rfind('/'));
  std::remove(path.c_str());
  rmdir(dir.c_str());
  benchmark::Shutdown();
  return 0;
}
