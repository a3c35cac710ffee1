// Table engine costs: opening a small and a large table (time and heap
// bytes, both independent of the record count), and a SKIP 1 walk through
// 1,000,000 records of the logbook layout beside a bare positional-read
// loop over the same records (goal: the walk costs at most twice the loop,
// with one read call per record).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/os/fault_file_system.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"

// Heap bytes asked for, counted across the whole program. The replacements
// stay out of line: inlined into a caller, g++ takes the malloc/free pair
// for a mismatch with the built-in new and delete and warns.
static std::atomic<uint64_t> g_heap_bytes{0};
[[gnu::noinline]] void* operator new(size_t n) {
  g_heap_bytes += n;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

using namespace kelvane;

// A table of `records` logbook records (CALL "DL<i>"), built once per size.
std::string TableOf(int records) {
  const std::string path = bench::ScratchFile("log_" + std::to_string(records) + ".dbf");
  if (::access(path.c_str(), F_OK) == 0) return path;
  bench::WriteTable(path, bench::LogbookFields(), records,
                    [](int i, std::string& rec, const TableDesc&) {
                      const std::string call = "DL" + std::to_string(i);
                      rec.replace(1, call.size(), call);
                    });
  return path;
}

void BM_OpenTable(benchmark::State& state) {
  const std::string path = TableOf(static_cast<int>(state.range(0)));
  ResetEngine();
  ShowErrorsOff();
  uint64_t heap = 0;
  for (auto _ : state) {
    uint64_t before = g_heap_bytes;
    if (!USE(path)) state.SkipWithError("USE failed");
    heap = g_heap_bytes - before;
    CloseArea();
  }
  state.counters["records"] = double(state.range(0));
  state.counters["heap_bytes_per_open"] = double(heap);
}
BENCHMARK(BM_OpenTable)->Arg(10)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// Counts the read calls of a walk through the seam.
double ReadsPerRecord(const std::string& path, int records) {
  ResetEngine();
  ShowErrorsOff();
  os::FaultFileSystem counting(os::PosixFs());
  Eng().Fs = &counting;
  USE(path);
  int before = counting.Calls(os::FsOp::kRead);
  while (!dEOF()) SKIP(1);
  int reads = counting.Calls(os::FsOp::kRead) - before;
  CloseArea();
  Eng().Fs = &os::PosixFs();
  return double(reads) / records;
}

void BM_SkipWalkAgainstPread(benchmark::State& state) {
  const int records = 1000000;
  const std::string path = TableOf(records);
  const double reads_per_record = ReadsPerRecord(path, records);
  ResetEngine();
  ShowErrorsOff();
  USE(path + " EXCLUSIVE");
  const uint16_t header_len = CurrentWorkArea()->Dbf.HeaderLen;
  const uint16_t rec_len = CurrentWorkArea()->Dbf.RecLen;
  int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buf(rec_len);
  double skip_s = 0, pread_s = 0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto t0 = Clock::now();
    GoTop();
    int64_t visited = 1;
    while (SKIP(1) && !dEOF()) ++visited;
    auto t1 = Clock::now();
    int64_t sum = 0;
    for (int i = 0; i < records; ++i) {
      if (::pread(fd, buf.data(), rec_len, header_len + off_t(i) * rec_len) != rec_len)
        std::abort();
      sum += buf[1];
    }
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(sum);
    if (visited != records) state.SkipWithError("walk did not visit every record");
    skip_s += std::chrono::duration<double>(t1 - t0).count();
    pread_s += std::chrono::duration<double>(t2 - t1).count();
  }
  ::close(fd);
  CloseArea();
  const double n = double(state.iterations()) * records;
  state.counters["skip_ns_per_rec"] = skip_s / n * 1e9;
  state.counters["pread_ns_per_rec"] = pread_s / n * 1e9;
  state.counters["ratio"] = skip_s / pread_s;
  state.counters["reads_per_rec"] = reads_per_record;
}
BENCHMARK(BM_SkipWalkAgainstPread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
