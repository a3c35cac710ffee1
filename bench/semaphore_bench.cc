// Appends per second to one table with its CALL index open, shared by 1, 2,
// 4 and 8 processes at once (each append under the append lock, its key
// inserted under the index lock of the semaphore file), beside the same
// appends by one process with the table open exclusively (no locks, no
// semaphore file), in the same run. Counters: appends per second of each
// case and its share of the exclusive figure.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/engine/index/shared_index_workload.h"

namespace {

using namespace kelvane;
using Clock = std::chrono::steady_clock;

constexpr int kAppendsPerProcess = 2000;

std::string FreshDir() {
  char tmpl[] = "/tmp/kelvane_sem_bench_XXXXXX";
  const char* d = ::mkdtemp(tmpl);
  if (!d) std::abort();
  return d;
}

// Appends per second of `procs` processes appending at once, shared.
double SharedRate(int procs) {
  const std::string dir = FreshDir();
  const std::string table = dir + "/log.dbf", index = dir + "/call.ndx";
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  if (!workload::Prepare(table, index)) std::abort();
  std::vector<pid_t> pids;
  std::vector<int> go_pipes, ready_pipes;
  for (int p = 0; p < procs; ++p) {
    int go[2], ready[2];
    if (::pipe(go) != 0 || ::pipe(ready) != 0) std::abort();
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string why = workload::OpenShared(table, index);
      char c = why.empty() ? 'r' : 'f';
      if (::write(ready[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(2);
      std::map<int32_t, std::string> calls;
      if (why.empty()) why = workload::Writer(p, kAppendsPerProcess, 0, 1, &calls);
      CloseAll();
      ::_exit(why.empty() ? 0 : 1);
    }
    pids.push_back(pid);
    go_pipes.push_back(go[1]);
    ready_pipes.push_back(ready[0]);
  }
  for (int fd : ready_pipes) {
    char c = 0;
    if (::read(fd, &c, 1) != 1 || c != 'r') std::abort();
  }
  const auto t0 = Clock::now();
  for (int fd : go_pipes) {
    if (::write(fd, "g", 1) != 1) std::abort();
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  for (int fd : go_pipes) ::close(fd);
  for (int fd : ready_pipes) ::close(fd);
  return procs * kAppendsPerProcess / s;
}

double ExclusiveRate() {
  const std::string dir = FreshDir();
  const std::string table = dir + "/log.dbf", index = dir + "/call.ndx";
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  if (!workload::Prepare(table, index)) std::abort();
  if (!USE(table + " EXCLUSIVE")) std::abort();
  Set_Index_To(index);
  if (Eng().ErrCode != 0) std::abort();
  std::map<int32_t, std::string> calls;
  const auto t0 = Clock::now();
  if (!workload::Writer(0, kAppendsPerProcess, 0, 1, &calls).empty()) std::abort();
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  CloseAll();
  return kAppendsPerProcess / s;
}

void BM_SharedIndexAppends(benchmark::State& state) {
  for (auto _ : state) {
    const double excl = ExclusiveRate();
    state.counters["exclusive_aps"] = excl;
    for (int procs : {1, 2, 4, 8}) {
      const double rate = SharedRate(procs);
      const std::string n = std::to_string(procs);
      state.counters["shared" + n + "_aps"] = rate;
      state.counters["shared" + n + "_vs_excl"] = rate / excl;
    }
  }
}
BENCHMARK(BM_SharedIndexAppends)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
