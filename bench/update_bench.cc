// Writing records: appends of logbook records in shared use (append lock
// taken once per record) and in exclusive use, and Pack of a large table
// with every tenth record deleted. Each is set against a bare loop of
// pread/pwrite calls moving the same bytes; the ratios are printed at the
// end of the run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_state.h"
#include "engine/table/dbf_file.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/errors.h"
#include "engine/table/locks.h"
#include "engine/table/pack.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"

namespace {

using namespace kelvane;

constexpr int kAppends = 100000;
constexpr int kPackRecords = 1000000;

// The logbook's nine character fields: 212 bytes + the deletion byte.
std::vector<FieldEntry> LogbookFields() {
  return {{"CALL", 'C', 10},  {"NAME", 'C', 25},  {"CAT", 'C', 10},
          {"QTH", 'C', 25},   {"COUNTRY", 'C', 15}, {"EMAIL", 'C', 35},
          {"HPAGE", 'C', 35}, {"REM", 'C', 45},   {"PIXNAME", 'C', 12}};
}

struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/kelvane-bench-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string File(const std::string& n) const { return dir + "/" + n; }
};

Scratch& Dir() {
  static Scratch s;
  return s;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s failed: %d %s\n", what, Eng().ErrCode, Eng().ErrText.c_str());
    std::exit(1);
  }
}

// A fresh empty logbook table opened into area 1.
void OpenFreshTable(const std::string& path, const std::string& options) {
  ResetEngine();
  ShowErrorsOff();
  std::vector<FieldEntry> defs = LogbookFields();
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
  const std::string path = Dir().File("shared.dbf");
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
  state.counters["records/s"] =
      benchmark::Counter(double(kAppends) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendShared)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_AppendExclusive(benchmark::State& state) {
  const std::string path = Dir().File("exclusive.dbf");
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
  state.counters["records/s"] =
      benchmark::Counter(double(kAppends) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendExclusive)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same bytes with one pwrite per record.
void BM_BareAppendWrites(benchmark::State& state) {
  const std::string path = Dir().File("bare.dat");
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
  state.counters["records/s"] =
      benchmark::Counter(double(kAppends) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareAppendWrites)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A table of kPackRecords logbook records with every tenth marked deleted,
// written directly.
void WritePackTable(const std::string& path) {
  ResetEngine();
  ShowErrorsOff();
  std::vector<FieldEntry> defs = LogbookFields();
  Check(CreateDbf(path, defs), "CreateDbf");
  FILE* f = std::fopen(path.c_str(), "r+b");
  std::vector<uint8_t> header(321);
  if (std::fread(header.data(), 1, header.size(), f) != header.size()) std::exit(1);
  dbf::Put32(&header[dbf::kCountOffset], kPackRecords);
  std::fseek(f, 0, SEEK_SET);
  std::fwrite(header.data(), 1, header.size(), f);
  std::vector<uint8_t> rec(213, 'B');
  for (int i = 1; i <= kPackRecords; ++i) {
    rec[0] = i % 10 == 0 ? '*' : ' ';
    std::fwrite(rec.data(), 1, rec.size(), f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}

void BM_Pack(benchmark::State& state) {
  const std::string path = Dir().File("pack.dbf");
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
  state.counters["records/s"] =
      benchmark::Counter(double(kPackRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same bytes: every record read once, every record after the first
// deleted one that stays written once, one call per record.
void BM_BarePackIo(benchmark::State& state) {
  const std::string path = Dir().File("pack.dbf");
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
  state.counters["records/s"] =
      benchmark::Counter(double(kPackRecords) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePackIo)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Keeps the mean real time of every benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto ratio = [&](const char* a, const char* b) {
      auto ia = Find(a), ib = Find(b);
      if (ia > 0 && ib > 0) std::printf("  %-22s / %-22s = %6.2f\n", a, b, ia / ib);
    };
    std::printf("Ratios of wall time (engine / bare system calls):\n");
    ratio("BM_AppendShared", "BM_BareAppendWrites");
    ratio("BM_AppendExclusive", "BM_BareAppendWrites");
    ratio("BM_Pack", "BM_BarePackIo");
  }

 private:
  double Find(const std::string& prefix) const {
    for (const auto& [name, t] : times_) {
      if (name.rfind(prefix + "/", 0) == 0 || name == prefix) return t;
    }
    return 0;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
