// The long soak of shared index use (make soak): 8 processes share one table
// with its CALL index open and run random operations for a given time
// (default 60 seconds): appends under the append lock, replaces of their own
// records under the record lock, walks through part of the index and jumps
// to random records. Afterwards every appended record exists exactly once,
// the last replace of each record is on disk and the index passes its
// integrity check.
//
//   shared_index_soak [seconds] [processes] [directory]
//
// Exit status 0 when everything held, 1 otherwise (the reason on stderr).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/index/index_check.h"
#include "tests/engine/index/shared_index_workload.h"

using namespace kelvane;

namespace {

struct Totals {
  long appends = 0, replaces = 0, walks = 0, jumps = 0;
};

// Up to 200 records from the top in index order; what went wrong, if
// anything (a key out of order among them).
std::string WalkInKeyOrder() {
  if (!GoTop()) return "GoTop: " + Eng().ErrText;
  std::string last;
  for (int i = 0; i < 200 && !dEOF(); ++i) {
    const std::string call = workload::Text(1);
    if (call < last) return "key order: " + last + " then " + call;
    last = call;
    if (!SKIP(1)) return "SKIP: " + Eng().ErrText;
  }
  return "";
}

// One process: random operations until the deadline. Writes its records'
// final CALL values to `result` ("recno call" lines) and its totals.
int Run(int proc, const std::string& table, const std::string& index, double seconds,
        const std::string& result) {
  std::string why = workload::OpenShared(table, index);
  if (!why.empty()) {
    std::fprintf(stderr, "process %d: %s\n", proc, why.c_str());
    return 1;
  }
  std::mt19937 rng(977 + proc);
  std::map<int32_t, std::string> calls;
  std::vector<int32_t> mine;
  Totals t;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int seq = 0;
  while (why.empty() && std::chrono::steady_clock::now() < end) {
    const int pick = int(rng() % 100);
    if (pick < 50 || mine.empty()) {
      std::map<int32_t, std::string> one;
      why = workload::Writer(proc, 1, 0, rng(), &one, seq++);
      if (why.empty()) {
        calls.insert(one.begin(), one.end());
        mine.push_back(one.begin()->first);
        ++t.appends;
      }
    } else if (pick < 75) {
      const int32_t r = mine[rng() % mine.size()];
      if (!GO(r) || !workload::Retry([] { return RLock(); }) || !GO(r)) {
        why = "replace: " + Eng().ErrText;
        break;
      }
      const int32_t s = workload::Int(3);
      const int32_t edit = workload::Int(4) + 1;
      workload::SetText(1, workload::CallOf(proc, s, edit));
      workload::SetInt(4, edit);
      if (!Replace()) why = "Replace: " + std::to_string(Eng().ErrCode) + " " + Eng().ErrText;
      Unlock();
      calls[r] = workload::CallOf(proc, s, edit);
      ++t.replaces;
    } else if (pick < 90) {
      why = WalkInKeyOrder();
      ++t.walks;
    } else {
      const int32_t n = RecCount();
      if (n > 0 && !GO(int32_t(1 + rng() % n))) why = "GO: " + Eng().ErrText;
      ++t.jumps;
    }
  }
  CloseAll();
  if (!why.empty()) {
    std::fprintf(stderr, "process %d: %s\n", proc, why.c_str());
    return 1;
  }
  FILE* f = std::fopen(result.c_str(), "w");
  if (!f) return 1;
  for (const auto& [r, call] : calls) std::fprintf(f, "%d %s\n", r, call.c_str());
  std::fclose(f);
  std::printf("process %d: %ld appends, %ld replaces, %ld walks, %ld jumps\n", proc, t.appends,
              t.replaces, t.walks, t.jumps);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  const int procs = argc > 2 ? std::atoi(argv[2]) : 8;
  std::string dir = argc > 3 ? argv[3] : "";
  if (dir.empty()) {
    char tmpl[] = "/tmp/kelvane_soak_XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    dir = tmpl;
  }
  const std::string table = dir + "/soak.dbf";
  const std::string index = dir + "/call.ndx";
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  if (!workload::Prepare(table, index)) {
    std::fprintf(stderr, "cannot create the table: %s\n", Eng().ErrText.c_str());
    return 1;
  }
  std::vector<pid_t> pids;
  for (int p = 0; p < procs; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::fflush(stdout);
      const int rc = Run(p, table, index, seconds, dir + "/result" + std::to_string(p));
      std::fflush(stdout);
      std::fflush(stderr);
      ::_exit(rc);
    }
    pids.push_back(pid);
  }
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!ok) {
    std::fprintf(stderr, "a process failed\n");
    return 1;
  }
  // Check what everybody left.
  std::map<int32_t, std::string> expected;
  for (int p = 0; p < procs; ++p) {
    FILE* f = std::fopen((dir + "/result" + std::to_string(p)).c_str(), "r");
    if (!f) return 1;
    int r;
    char call[32];
    while (std::fscanf(f, "%d %31s", &r, call) == 2) {
      if (!expected.emplace(r, call).second) {
        std::fprintf(stderr, "record %d claimed twice\n", r);
        ok = false;
      }
    }
    std::fclose(f);
  }
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  if (!USE(table + " EXCLUSIVE")) return 1;
  if (RecCount() != int32_t(expected.size())) {
    std::fprintf(stderr, "%d records, %zu appended\n", RecCount(), expected.size());
    ok = false;
  }
  std::set<std::pair<int, int>> pairs;
  for (int32_t r = 1; r <= RecCount(); ++r) {
    GO(r);
    if (!pairs.emplace(workload::Int(2), workload::Int(3)).second) {
      std::fprintf(stderr, "record %d is a duplicate\n", r);
      ok = false;
    }
    if (workload::Trimmed(workload::Text(1)) != expected[r]) {
      std::fprintf(stderr, "record %d holds %s, expected %s\n", r, workload::Text(1).c_str(),
                   expected[r].c_str());
      ok = false;
    }
  }
  Set_Index_To(index);
  IndexCheckReport report = CheckIndex(1);
  if (!report.ok) {
    for (const std::string& f : report.faults) std::fprintf(stderr, "index: %s\n", f.c_str());
    ok = false;
  }
  CloseAll();
  std::printf("%s: %d records, index %s (%lld keys, depth %d)\n", ok ? "ok" : "FAILED",
              int(expected.size()), report.ok ? "sound" : "broken", (long long)report.keys,
              report.depth);
  return ok ? 0 : 1;
}
