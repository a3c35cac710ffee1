// Shared use as kelvane-db runs it: the tool's own commands through its
// shell, tables opened the way the tool opens them (shared, the locks and
// the index semaphore taken), on a logbook table of 1,000,000 records with
// its CALL index. Each case is set beside bare loops making the system
// calls that the locking and semaphore protocol needs for the same work,
// and beside a loop without them; every case prints its system calls per
// operation (the engine's counted through the OS seam, the bare loops'
// by construction):
//   - 20,000 APPEND BLANK + REPLACE CALL WITH <random call> with the index
//     open (a fresh table);
//   - COUNT in index order beside COUNT in record order;
//   - 20,000 SEEKs, shared and EXCLUSIVE;
//   - the waits of a writer beside another program's index-order COUNT.
// Ratios of wall time and the writer's waits are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "cli/shell.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/index_check.h"
#include "engine/os/fault_file_system.h"
#include "engine/startup.h"
#include "engine/table/dbf_file.h"
#include "engine/table/work_areas.h"

namespace {

using namespace kelvane;
using os::FsOp;

constexpr int kRecords = 1000000;
constexpr int kAppends = 20000;
constexpr int kSeeks = 20000;
constexpr int kRecLen = 213;
constexpr int kHeaderLen = 321;  // 32 + 9 * 32 + 1
constexpr int kBlock = 512;
// Records a walk reads under one take of the read semaphore (the engine
// bounds its batches by this many records and by a few milliseconds).
constexpr int kWalkBatch = 256;

using bench::CallOf;
std::vector<std::string> AllCalls() {
  return bench::AllCalls(kRecords);
}

// System calls counted through the seam, per operation.
struct SysCalls {
  double reads = 0, writes = 0, locks = 0, sizes = 0;
  double Total() const { return reads + writes + locks + sizes; }
};

void Report(benchmark::State& state, const SysCalls& c, double seconds, int ops) {
  state.SetIterationTime(seconds);
  state.counters["us_per_op"] = seconds / ops * 1e6;
  state.counters["calls_per_op"] = c.Total();
  state.counters["pread"] = c.reads;
  state.counters["pwrite"] = c.writes;
  state.counters["fcntl"] = c.locks;
  state.counters["fstat"] = c.sizes;
}

// The engine as kelvane-db starts it, with its file system calls counted.
class ToolSession {
 public:
  ToolSession() : out_(&null_), shell_({}, out_, std::cerr), counting_(os::PosixFs()) {
    ResetEngine();
    StartEngine();
    ShowErrorsOff();
    Eng().Fs = &counting_;
  }
  ~ToolSession() {
    shell_.EndReadLease();
    CloseAll();
    Eng().Fs = &os::PosixFs();
  }
  void Run(const std::string& command) {
    if (!shell_.Execute(command)) {
      std::fprintf(stderr, "command failed: %s\n", command.c_str());
      std::exit(1);
    }
  }
  // Starts counting from here.
  void Mark() {
    for (int i = 0; i < kOps; ++i) mark_[i] = counting_.Calls(static_cast<FsOp>(i));
  }
  SysCalls Since(int ops) const {
    auto d = [&](FsOp op) { return double(counting_.Calls(op) - mark_[int(op)]) / ops; };
    return {d(FsOp::kRead), d(FsOp::kWrite), d(FsOp::kLock) + d(FsOp::kUnlock), d(FsOp::kSize)};
  }

 private:
  struct NullBuf : std::streambuf {
    int overflow(int c) override { return c; }
  };
  static constexpr int kOps = int(FsOp::kCreateUnique) + 1;
  NullBuf null_;
  std::ostream out_;
  cli::Shell shell_;
  os::FaultFileSystem counting_;
  int mark_[kOps] = {};
};

template <class Fn>
double Seconds(Fn&& fn) {
  const auto t0 = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const std::string& TablePath() {
  static std::string path = [] {
    std::string p = bench::ScratchFile("log.dbf");
    bench::WriteLogbookTable(p, kRecords);
    ToolSession s;
    s.Run("USE " + p + " EXCLUSIVE");
    s.Run("INDEX ON CALL TO " + bench::ScratchFile("call.ndx"));
    return p;
  }();
  return path;
}
std::string IndexPath() {
  return bench::ScratchFile("call.ndx");
}

// Levels of the tree and blocks of the index file.
struct TreeShape {
  int depth = 0;
  int blocks = 0;
};
TreeShape ShapeOf(const std::string& table, const std::string& index) {
  ToolSession s;
  s.Run("USE " + table + " INDEX " + index + " EXCLUSIVE");
  TreeShape t;
  t.depth = CheckIndex(1).depth;
  struct stat st {};
  ::stat(index.c_str(), &st);
  t.blocks = int(st.st_size / kBlock);
  return t;
}

// Bare system calls: each counted into `c` as it is made.
struct Bare {
  int data = -1, index = -1, sem = -1;
  SysCalls c;
  uint8_t buf[kBlock] = {};
  void Read(int fd, off_t at, size_t n) {
    if (::pread(fd, buf, n, at) < 0) std::abort();
    ++c.reads;
  }
  void Write(int fd, off_t at, size_t n) {
    if (::pwrite(fd, buf, n, at) != ssize_t(n)) std::abort();
    ++c.writes;
  }
  void Lock(int fd, off_t at, off_t len, bool on) {
    struct flock fl {};
    fl.l_type = on ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = len;
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) std::abort();
    ++c.locks;
  }
  void Size(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    ++c.sizes;
  }
  // The index lock as the protocol takes it: the record read to see that
  // nobody holds it, the semaphore bytes locked, read, written.
  void LockSemaphore() {
    Read(sem, 0, 4);
    Lock(sem, 1, 4, true);
    Read(sem, 0, 4);
    Write(sem, 0, 4);
  }
  void UnlockSemaphore() {
    Read(sem, 0, 4);
    Write(sem, 0, 4);
    Lock(sem, 1, 4, false);
  }
  // INCREAD and DECREAD: one read-modify-write under the semaphore bytes.
  void CountReader() {
    Lock(sem, 1, 4, true);
    Read(sem, 0, 4);
    Write(sem, 0, 4);
    Lock(sem, 1, 4, false);
  }
};

int OpenScratch(const std::string& name, off_t size) {
  int fd = ::open(bench::ScratchFile(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) std::abort();
  return fd;
}

// ---- Indexed appends -------------------------------------------------------

std::vector<std::string> AppendCalls() {
  std::mt19937 rng(5);
  std::vector<std::string> calls;
  for (int i = 0; i < kAppends; ++i) calls.push_back(CallOf(rng()));
  return calls;
}

TreeShape g_append_shape;

void BM_SharedIndexedAppend(benchmark::State& state) {
  const std::string table = bench::ScratchFile("app.dbf"), index = bench::ScratchFile("app.ndx");
  const std::vector<std::string> calls = AppendCalls();
  for (auto _ : state) {
    ResetEngine();
    std::vector<FieldEntry> defs = bench::LogbookFields();
    bench::Check(CreateDbf(table, defs), "CreateDbf");
    double s = 0;
    SysCalls c;
    {
      ToolSession tool;
      tool.Run("USE " + table);
      tool.Run("INDEX ON CALL TO " + index);
      tool.Mark();
      s = Seconds([&] {
        for (const std::string& call : calls) {
          tool.Run("APPEND BLANK");
          tool.Run("REPLACE CALL WITH \"" + call + "\"");
        }
      });
      c = tool.Since(kAppends);
    }
    Report(state, c, s, kAppends);
  }
  g_append_shape = ShapeOf(table, index);
}
BENCHMARK(BM_SharedIndexedAppend)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The calls the protocol needs for one APPEND BLANK + REPLACE with one
// index of depth d: the append lock, the index lock, the count, the record,
// the anchor (another program may have moved the root), a descent, the leaf
// and the anchor written; then the record lock, the index lock, the old
// record, a descent to the old key, its leaf, a descent below the root to
// the new key's leaf, the record and the anchor.
void BM_BareAppendProtocol(benchmark::State& state) {
  const int d = std::max(1, g_append_shape.depth);
  const int blocks = std::max(2, g_append_shape.blocks);
  for (auto _ : state) {
    Bare b;
    b.data = OpenScratch("bare.dbf", kHeaderLen);
    b.index = OpenScratch("bare.ndx", off_t(blocks) * kBlock);
    b.sem = OpenScratch("bare.@S@", 4);
    std::mt19937 rng(3);
    auto node = [&] { return off_t(1 + rng() % uint32_t(blocks - 1)) * kBlock; };
    const double s = Seconds([&] {
      for (int i = 0; i < kAppends; ++i) {
        const off_t rec = kHeaderLen + off_t(i) * kRecLen;
        b.Lock(b.data, (off_t{1} << 30) + 1, 1, true);
        b.LockSemaphore();
        b.Size(b.data);
        b.Write(b.data, rec, kRecLen);
        b.Read(b.index, 0, 24);
        for (int k = 0; k < d; ++k) b.Read(b.index, node(), kBlock);
        b.Write(b.index, node(), kBlock);
        b.Write(b.index, 0, kBlock);
        b.UnlockSemaphore();
        b.Lock(b.data, (off_t{1} << 30) + 1, 1, false);

        b.Lock(b.data, (off_t{1} << 30) + rec, kRecLen, true);
        b.LockSemaphore();
        b.Read(b.data, rec, kRecLen);
        for (int k = 0; k < d; ++k) b.Read(b.index, node(), kBlock);
        b.Write(b.index, node(), kBlock);
        for (int k = 1; k < d; ++k) b.Read(b.index, node(), kBlock);
        b.Write(b.index, node(), kBlock);
        b.Write(b.data, rec, kRecLen);
        b.Write(b.index, 0, kBlock);
        b.UnlockSemaphore();
        b.Lock(b.data, (off_t{1} << 30) + rec, kRecLen, false);
      }
    });
    b.c.reads /= kAppends, b.c.writes /= kAppends, b.c.locks /= kAppends, b.c.sizes /= kAppends;
    Report(state, b.c, s, kAppends);
    ::close(b.data), ::close(b.index), ::close(b.sem);
  }
}
BENCHMARK(BM_BareAppendProtocol)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Without the protocol: one write of the record's bytes.
void BM_BareAppendWrite(benchmark::State& state) {
  for (auto _ : state) {
    Bare b;
    b.data = OpenScratch("bare.dbf", kHeaderLen);
    const double s = Seconds([&] {
      for (int i = 0; i < kAppends; ++i) b.Write(b.data, kHeaderLen + off_t(i) * kRecLen, kRecLen);
    });
    b.c.writes /= kAppends;
    Report(state, b.c, s, kAppends);
    ::close(b.data);
  }
}
BENCHMARK(BM_BareAppendWrite)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Walks -------------------------------------------------------------------

void Count(benchmark::State& state, const std::string& use) {
  TablePath();
  for (auto _ : state) {
    ToolSession tool;
    tool.Run(use);
    tool.Mark();
    const double s = Seconds([&] { tool.Run("COUNT"); });
    Report(state, tool.Since(kRecords), s, kRecords);
  }
}
void BM_SharedCountIndexOrder(benchmark::State& state) {
  Count(state, "USE " + TablePath() + " INDEX " + IndexPath());
}
void BM_SharedCountRecordOrder(benchmark::State& state) {
  Count(state, "USE " + TablePath());
}
BENCHMARK(BM_SharedCountIndexOrder)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedCountRecordOrder)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Record order: one read a record; and the same with the file size asked
// for every record.
void BareWalk(benchmark::State& state, bool size_each) {
  TablePath();
  for (auto _ : state) {
    Bare b;
    b.data = ::open(TablePath().c_str(), O_RDONLY);
    const double s = Seconds([&] {
      for (int i = 0; i < kRecords; ++i) {
        b.Read(b.data, kHeaderLen + off_t(i) * kRecLen, kRecLen);
        if (size_each) b.Size(b.data);
      }
    });
    b.c.reads /= kRecords, b.c.sizes /= kRecords;
    Report(state, b.c, s, kRecords);
    ::close(b.data);
  }
}
void BM_BareRecordWalk(benchmark::State& state) {
  BareWalk(state, false);
}
void BM_BareRecordWalkFstat(benchmark::State& state) {
  BareWalk(state, true);
}
BENCHMARK(BM_BareRecordWalk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRecordWalkFstat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Index order: each record read where the index puts it, every node of the
// index read once, and the read semaphore counted once per batch of
// records.
void BM_BareIndexWalk(benchmark::State& state) {
  TablePath();
  std::vector<std::string> all = AllCalls();
  std::vector<uint32_t> order(kRecords);
  for (int i = 0; i < kRecords; ++i) order[i] = uint32_t(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return all[a] < all[b]; });
  all.clear();
  all.shrink_to_fit();
  struct stat st {};
  ::stat(IndexPath().c_str(), &st);
  const int blocks = int(st.st_size / kBlock);
  for (auto _ : state) {
    Bare b;
    b.data = ::open(TablePath().c_str(), O_RDONLY);
    b.index = ::open(IndexPath().c_str(), O_RDONLY);
    b.sem = OpenScratch("walk.@S@", 4);
    const int per_node = kRecords / std::max(1, blocks);
    const double s = Seconds([&] {
      int node = 1;
      for (int i = 0; i < kRecords; ++i) {
        if (i % kWalkBatch == 0) b.CountReader();
        if (i % per_node == 0 && node < blocks) b.Read(b.index, off_t(node++) * kBlock, kBlock);
        b.Read(b.data, kHeaderLen + off_t(order[i]) * kRecLen, kRecLen);
        if (i % kWalkBatch == kWalkBatch - 1) b.CountReader();
      }
    });
    b.c.reads /= kRecords, b.c.writes /= kRecords, b.c.locks /= kRecords;
    Report(state, b.c, s, kRecords);
    ::close(b.data), ::close(b.index), ::close(b.sem);
  }
}
BENCHMARK(BM_BareIndexWalk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Seeks -------------------------------------------------------------------

// Search texts: the keys without their trailing blanks.
std::vector<std::string> SeekKeys() {
  std::vector<std::string> keys = bench::SeekKeys(kRecords, kSeeks);
  for (std::string& k : keys) k.erase(k.find_last_not_of(' ') + 1);
  return keys;
}

void Seeks(benchmark::State& state, const std::string& options) {
  TablePath();
  const std::vector<std::string> keys = SeekKeys();
  for (auto _ : state) {
    ToolSession tool;
    tool.Run("USE " + TablePath() + " INDEX " + IndexPath() + options);
    tool.Mark();
    const double s = Seconds([&] {
      for (const std::string& k : keys) tool.Run("SEEK \"" + k + "\"");
    });
    Report(state, tool.Since(kSeeks), s, kSeeks);
  }
}
void BM_SharedSeek(benchmark::State& state) {
  Seeks(state, "");
}
void BM_ExclusiveSeek(benchmark::State& state) {
  Seeks(state, " EXCLUSIVE");
}
BENCHMARK(BM_SharedSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExclusiveSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One seek in shared use: the read semaphore counted and uncounted, a
// descent from the root and the record; in exclusive use the upper nodes
// stay in memory, so the leaf and the record.
void BareSeeks(benchmark::State& state, bool shared) {
  TablePath();
  const TreeShape t = ShapeOf(TablePath(), IndexPath());
  for (auto _ : state) {
    Bare b;
    b.data = ::open(TablePath().c_str(), O_RDONLY);
    b.index = ::open(IndexPath().c_str(), O_RDONLY);
    b.sem = OpenScratch("seek.@S@", 4);
    std::mt19937 rng(4);
    const double s = Seconds([&] {
      for (int i = 0; i < kSeeks; ++i) {
        if (shared) b.CountReader();
        for (int k = 0; k < (shared ? t.depth : 1); ++k) {
          b.Read(b.index, off_t(1 + rng() % uint32_t(t.blocks - 1)) * kBlock, kBlock);
        }
        b.Read(b.data, kHeaderLen + off_t(rng() % kRecords) * kRecLen, kRecLen);
        if (shared) b.CountReader();
      }
    });
    b.c.reads /= kSeeks, b.c.writes /= kSeeks, b.c.locks /= kSeeks;
    Report(state, b.c, s, kSeeks);
    ::close(b.data), ::close(b.index), ::close(b.sem);
  }
}
void BM_BareSharedSeek(benchmark::State& state) {
  BareSeeks(state, true);
}
void BM_BareExclusiveSeek(benchmark::State& state) {
  BareSeeks(state, false);
}
BENCHMARK(BM_BareSharedSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareExclusiveSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- A writer beside a walk --------------------------------------------------

// Another program (a child process with its own engine and files) runs
// COUNT in index order over the whole table, kWalks times; meanwhile this
// one changes the index again and again (APPEND BLANK, then REPLACE of the
// new record's CALL), each command timed from its start to its end. A
// change waits for the walk to give the read lock back.
constexpr int kWalks = 3;
constexpr int kPauseBetweenChangesMs = 10;

struct WriterWaits {
  std::vector<double> seconds;  // one per command
  double walk_seconds = 0;      // the walks' mean time beside the writer
};
WriterWaits g_writer_waits;

// The walking child: one COUNT for every byte read from `go`, its time
// written back to `done` (preceded by a byte when it starts); it ends when
// `go` is closed.
pid_t StartWalker(const int go_pipe[2], const int done_pipe[2]) {
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(go_pipe[0]), ::close(done_pipe[1]);
    return pid;
  }
  ::close(go_pipe[1]), ::close(done_pipe[0]);
  const int go = go_pipe[0], done = done_pipe[1];
  {
    ToolSession tool;
    tool.Run("USE " + TablePath() + " INDEX " + IndexPath());
    char c;
    while (::read(go, &c, 1) == 1) {
      if (::write(done, "s", 1) != 1) break;
      const double s = Seconds([&] { tool.Run("COUNT"); });
      if (::write(done, &s, sizeof s) != ssize_t(sizeof s)) break;
    }
  }
  ::_exit(0);
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

void BM_WriterBesideIndexWalk(benchmark::State& state) {
  TablePath();
  std::mt19937 rng(6);
  for (auto _ : state) {
    int go[2], done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0) std::abort();
    const pid_t walker = StartWalker(go, done);
    WriterWaits w;
    {
      ToolSession tool;
      tool.Run("USE " + TablePath() + " INDEX " + IndexPath());
      for (int walk = 0; walk < kWalks; ++walk) {
        char c;
        if (::write(go[1], "w", 1) != 1 || ::read(done[0], &c, 1) != 1) std::abort();
        while (!Readable(done[0])) {
          w.seconds.push_back(Seconds([&] { tool.Run("APPEND BLANK"); }));
          const std::string call = CallOf(rng());
          w.seconds.push_back(Seconds([&] { tool.Run("REPLACE CALL WITH \"" + call + "\""); }));
          ::usleep(kPauseBetweenChangesMs * 1000);
        }
        double s = 0;
        if (::read(done[0], &s, sizeof s) != ssize_t(sizeof s)) std::abort();
        w.walk_seconds += s / kWalks;
      }
    }
    ::close(go[1]);
    ::waitpid(walker, nullptr, 0);
    ::close(done[0]);
    std::vector<double> sorted = w.seconds;
    std::sort(sorted.begin(), sorted.end());
    state.SetIterationTime(w.walk_seconds);
    state.counters["changes"] = double(sorted.size());
    state.counters["worst_wait_ms"] = sorted.back() * 1e3;
    state.counters["median_wait_ms"] = sorted[sorted.size() / 2] * 1e3;
    g_writer_waits = std::move(w);
  }
}
// Last: its changes add records to the table the other cases use.
BENCHMARK(BM_WriterBesideIndexWalk)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  static const char* const kRatios[][3] = {
      {"BM_SharedIndexedAppend", "BM_BareAppendProtocol", "goal <= 1.5"},
      {"BM_SharedIndexedAppend", "BM_BareAppendWrite", ""},
      {"BM_SharedCountIndexOrder", "BM_SharedCountRecordOrder", "goal <= 2"},
      {"BM_SharedCountIndexOrder", "BM_BareIndexWalk", ""},
      {"BM_SharedCountRecordOrder", "BM_BareRecordWalk", ""},
      {"BM_SharedCountRecordOrder", "BM_BareRecordWalkFstat", ""},
      {"BM_SharedSeek", "BM_ExclusiveSeek", "goal <= 1.5"},
      {"BM_SharedSeek", "BM_BareSharedSeek", ""},
      {"BM_ExclusiveSeek", "BM_BareExclusiveSeek", ""},
  };
  std::printf("Ratios of wall time:\n");
  for (const auto& [a, b, goal] : kRatios) {
    reporter.PrintRatio(a, b);
    if (*goal) std::printf("    (%s)\n", goal);
  }
  if (!g_writer_waits.seconds.empty()) {
    std::vector<double> w = g_writer_waits.seconds;
    std::sort(w.begin(), w.end());
    std::printf(
        "Writer beside an index-order COUNT of another program: %zu commands, worst wait "
        "%.1f ms, median %.1f ms; the walk took %.2f s beside it\n",
        w.size(), w.back() * 1e3, w[w.size() / 2] * 1e3, g_writer_waits.walk_seconds);
  }
  benchmark::Shutdown();
  return 0;
}
