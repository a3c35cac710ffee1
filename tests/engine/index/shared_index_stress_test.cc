// Eight processes share one table with its CALL index open: each appends
// 2,000 records and replaces 500 of them under their record locks while two
// more processes walk the index. Afterwards every record exists exactly
// once, every replace is on disk and the index passes its integrity check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "engine/index/index_check.h"
#include "tests/engine/index/shared_index_workload.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::testing {
namespace {

constexpr int kWriters = 8;
const int kAppends =
    std::getenv("KELVANE_STRESS_APPENDS") ? std::atoi(std::getenv("KELVANE_STRESS_APPENDS")) : 2000;
const int kReplaceEvery = std::getenv("KELVANE_STRESS_EVERY")
                              ? std::atoi(std::getenv("KELVANE_STRESS_EVERY"))
                              : 4;  // 500 replaces per writer
constexpr int kReaders = 2;

TEST(SharedIndexStressTest, EightWritersAndTwoReadersKeepTableAndIndexWhole) {
  TempDir dir;
  const std::string table = dir.File("log.dbf");
  const std::string index = dir.File("call.ndx");
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  ASSERT_TRUE(workload::Prepare(table, index)) << Eng().ErrText;

  std::vector<std::unique_ptr<ChildProcess>> writers, readers;
  for (int p = 0; p < kWriters; ++p) {
    writers.push_back(std::make_unique<ChildProcess>([=](ChildChannel& ch) {
      std::string why = workload::OpenShared(table, index);
      // Everybody has the index open before the first change.
      ch.Send(why.empty() ? "open" : "fail " + why);
      if (!why.empty() || ch.Receive() != "go") return 1;
      std::map<int32_t, std::string> calls;
      why = workload::Writer(p, kAppends, kReplaceEvery, 1234 + p, &calls);
      if (!why.empty()) {
        ch.Send("fail " + why);
        return 1;
      }
      CloseAll();
      for (const auto& [r, call] : calls) ch.Send(std::to_string(r) + " " + call);
      ch.Send("done");
      return 0;
    }));
  }
  const std::string stop_file = dir.File("stop");
  for (int q = 0; q < kReaders; ++q) {
    readers.push_back(std::make_unique<ChildProcess>([=](ChildChannel& ch) {
      std::string why = workload::OpenShared(table, index);
      ch.Send(why.empty() ? "open" : "fail " + why);
      if (!why.empty() || ch.Receive() != "go") return 1;
      int walks = 0;
      // The parent creates the stop file once the writers are done.
      while (why.empty() && !Eng().Fs->Exists(stop_file)) {
        if (workload::Walk(&why) < 0) break;
        ++walks;
      }
      CloseAll();
      ch.Send(why.empty() ? "walks " + std::to_string(walks) : "fail " + why);
      return why.empty() ? 0 : 1;
    }));
  }
  for (auto& w : writers) ASSERT_EQ(w->Receive(), "open");
  for (auto& r : readers) ASSERT_EQ(r->Receive(), "open");
  for (auto& w : writers) w->Send("go");
  for (auto& r : readers) r->Send("go");
  std::map<int32_t, std::string> expected;
  for (int p = 0; p < kWriters; ++p) {
    for (;;) {
      std::string line = writers[p]->Receive();
      ASSERT_FALSE(line.empty()) << "writer " << p << " ended early";
      ASSERT_NE(line.rfind("fail", 0), 0u) << "writer " << p << ": " << line;
      if (line == "done") break;
      std::istringstream in(line);
      int32_t r;
      std::string call;
      in >> r >> call;
      ASSERT_TRUE(expected.emplace(r, call).second) << "record " << r << " claimed twice";
    }
    EXPECT_EQ(writers[p]->Wait(), 0);
  }
  WriteFileBytes(stop_file, "");
  for (auto& r : readers) {
    const std::string line = r->Receive();
    EXPECT_EQ(line.rfind("walks", 0), 0u) << line;
    EXPECT_EQ(r->Wait(), 0);
  }

  // The table: every (writer, sequence) pair exactly once, every replace
  // stored.
  ASSERT_TRUE(USE(table + " EXCLUSIVE")) << Eng().ErrText;
  ASSERT_EQ(RecCount(), kWriters * kAppends);
  ASSERT_EQ(expected.size(), size_t(kWriters * kAppends));
  std::set<std::pair<int, int>> pairs;
  int edited = 0;
  for (int32_t r = 1; r <= RecCount(); ++r) {
    ASSERT_TRUE(GO(r));
    EXPECT_TRUE(pairs.emplace(workload::Int(2), workload::Int(3)).second) << "record " << r;
    EXPECT_EQ(workload::Trimmed(workload::Text(1)), expected[r]) << "record " << r;
    edited += workload::Int(4) > 0;
  }
  if (kReplaceEvery > 0) {
    EXPECT_GT(edited, kWriters * kAppends / kReplaceEvery / 2);
  }
  // The index: consistent, and in step with every record.
  Set_Index_To(index);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  IndexCheckReport report = CheckIndex(1);
  EXPECT_TRUE(report.ok);
  for (const std::string& f : report.faults) ADD_FAILURE() << f;
  EXPECT_EQ(report.keys, kWriters * kAppends);
  std::string why;
  EXPECT_EQ(workload::Walk(&why), kWriters * kAppends) << why;
  CloseAll();
  // Everybody logged out: no semaphore file is left.
  EXPECT_FALSE(Eng().Fs->Exists(dir.File("log.@s@")));
}

}  // namespace
}  // namespace kelvane::testing

namespace kelvane::testing {
namespace {

// Programs that open the index while others change it: each open reads the
// anchor and reconciles the next free block with the file's length under
// the semaphore, so no open fails and no open damages the index.
// (An open that took the file's length before the index lock once lost a
// writer's blocks here: later appends failed with "child number outside the
// file".)
TEST(SharedIndexStressTest, OpeningTheIndexWhileOthersWriteNeverFailsOrDamagesIt) {
  TempDir dir;
  const std::string table = dir.File("log.dbf");
  const std::string index = dir.File("call.ndx");
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  ASSERT_TRUE(workload::Prepare(table, index)) << Eng().ErrText;
  constexpr int kOpeners = 3, kOpenWriters = 3, kRecords = 400;
  std::vector<std::unique_ptr<ChildProcess>> kids;
  for (int p = 0; p < kOpenWriters; ++p) {
    kids.push_back(std::make_unique<ChildProcess>([=](ChildChannel& ch) {
      std::string why = workload::OpenShared(table, index);
      std::map<int32_t, std::string> calls;
      if (why.empty()) why = workload::Writer(p, kRecords, 0, 7, &calls);
      CloseAll();
      ch.Send(why.empty() ? "done" : "fail " + why);
      return why.empty() ? 0 : 1;
    }));
  }
  for (int q = 0; q < kOpeners; ++q) {
    kids.push_back(std::make_unique<ChildProcess>([=](ChildChannel& ch) {
      std::string why;
      for (int i = 0; i < 60 && why.empty(); ++i) {
        why = workload::OpenShared(table, index);
        if (why.empty()) {
          std::string walk;
          if (workload::Walk(&walk) < 0) why = walk;
        }
        CloseAll();
      }
      ch.Send(why.empty() ? "done" : "fail " + why);
      return why.empty() ? 0 : 1;
    }));
  }
  for (auto& k : kids) {
    EXPECT_EQ(k->Receive(), "done");
    EXPECT_EQ(k->Wait(), 0);
  }
  ASSERT_TRUE(USE(table + " EXCLUSIVE"));
  EXPECT_EQ(RecCount(), kOpenWriters * kRecords);
  Set_Index_To(index);
  IndexCheckReport report = CheckIndex(1);
  EXPECT_TRUE(report.ok);
  for (const std::string& f : report.faults) ADD_FAILURE() << f;
  CloseAll();
}

}  // namespace
}  // namespace kelvane::testing
