// Writing records: appends of logbook records in shared use (append lock
// taken once per record) and in exclusive use, and Pack of a large table
// with every tenth record deleted. Each is set against a bare loop of
// pread/pwrite calls moving the same bytes; the ratios are printed at the
// end of the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/locks.h"
#include "engine/table/pack.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"

namespace {

using namespace kelvane;
using bench::Check;

constexpr int kAppends = 100000;
constexpr int kPackRecords = 1000000;

// A fresh empty logbook table opened into area 1.
void OpenFreshTable(const std::string& path, const std::string& options) {
  ResetEngine();
  ShowErrorsOff();
  std::vector<FieldEntry> defs = bench::LogbookFields();
  Check(CreateDbf(path, defs), "CreateDbf");
  Check(USE(path + options), "USE");
}

// Fills every field of the image with text.
void FillImage() {
  WorkArea& a = *CurrentWorkArea();
  size_t pos = 1;
  for (const FieldEntry& f : a.Dbf.Fields) {
    a.Image[pos] = f.Len;
    for (int i = 0; i < f.Len; ++i) a.Image[pos + 1 + size_t(i)] = uint8_t('A' + i % 26);
    pos += ImageFieldSize(f);
  }
}

void BM_AppendShared(benchmark::State& state) {
  const std::string path = bench::ScratchFile("shared.dbf");
  for (auto _ : state) {
    state.PauseTiming();
    OpenFreshTable(path, "");
    FillImage();
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) {
      Check(ALock(), "ALock");
      Check(Append(), "Append");
      Unlock();
    }
    state.PauseTiming();
    Check(CloseArea(), "CloseArea");
    state.ResumeTiming();
  }
  state.counters["records/s"] = bench::PerSecond(state, kAppends);
}
BENCHMARK(BM_AppendShared)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AppendExclusive(benchmark::State& state) {
  const std::string path = bench::ScratchFile("exclusive.dbf");
  for (auto _ : state) {
    state.PauseTiming();
    OpenFreshTable(path, " EXCLUSIVE");
    FillImage();
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) Check(Append(), "Append");
    state.PauseTiming();
    Check(CloseArea(), "CloseArea");
    state.ResumeTiming();
  }
  state.counters["records/s"] = bench::PerSecond(state, kAppends);
}
BENCHMARK(BM_AppendExclusive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same bytes with one pwrite per record.
void BM_BareAppendWrites(benchmark::State& state) {
  const std::string path = bench::ScratchFile("bare.dat");
  std::vector<uint8_t> rec(213, 'A');
  for (auto _ : state) {
    state.PauseTiming();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    state.ResumeTiming();
    for (int i = 0; i < kAppends; ++i) {
      if (::pwrite(fd, rec.data(), rec.size(), 321 + off_t(i) * 213) != 213) std::exit(1);
    }
    state.PauseTiming();
    ::close(fd);
    state.ResumeTiming();
  }
  state.counters["records/s"] = bench::PerSecond(state, kAppends);
}
BENCHMARK(BM_BareAppendWrites)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A table of kPackRecords logbook records with every tenth marked deleted.
void WritePackTable(const std::string& path) {
  bench::WriteTable(path, bench::LogbookFields(), kPackRecords,
                    [](int i, std::string& rec, const TableDesc&) {
                      std::fill(rec.begin() + 1, rec.end(), 'B');
                      if ((i + 1) % 10 == 0) rec[0] = '*';
                    });
}

void BM_Pack(benchmark::State& state) {
  const std::string path = bench::ScratchFile("pack.dbf");
  for (auto _ : state) {
    state.PauseTiming();
    WritePackTable(path);
    Check(USE(path), "USE");
    state.ResumeTiming();
    Check(Pack(), "Pack");
    state.PauseTiming();
    Check(CloseArea(), "CloseArea");
    state.ResumeTiming();
  }
  state.counters["records/s"] = bench::PerSecond(state, kPackRecords);
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same bytes: every record read once, every record after the first
// deleted one that stays written once, one call per record.
void BM_BarePackIo(benchmark::State& state) {
  const std::string path = bench::ScratchFile("pack.dbf");
  std::vector<uint8_t> rec(213);
  for (auto _ : state) {
    state.PauseTiming();
    WritePackTable(path);
    int fd = ::open(path.c_str(), O_RDWR);
    state.ResumeTiming();
    int64_t w = 0;
    for (int64_t r = 1; r <= kPackRecords; ++r) {
      if (::pread(fd, rec.data(), rec.size(), 321 + (r - 1) * 213) != 213) std::exit(1);
      if (rec[0] == '*') {
        if (w == 0) w = r;
      } else if (w != 0) {
        if (::pwrite(fd, rec.data(), rec.size(), 321 + (w - 1) * 213) != 213) std::exit(1);
        ++w;
      }
    }
    if (::ftruncate(fd, 321 + off_t(kPackRecords / 10 * 9) * 213) != 0) std::exit(1);
    ::fsync(fd);
    state.PauseTiming();
    ::close(fd);
    state.ResumeTiming();
  }
  state.counters["records/s"] = bench::PerSecond(state, kPackRecords);
}
BENCHMARK(BM_BarePackIo)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("Ratios of wall time (engine / bare system calls):\n");
  reporter.PrintRatio("BM_AppendShared", "BM_BareAppendWrites");
  reporter.PrintRatio("BM_AppendExclusive", "BM_BareAppendWrites");
  reporter.PrintRatio("BM_Pack", "BM_BarePackIo");
  benchmark::Shutdown();
  return 0;
}
