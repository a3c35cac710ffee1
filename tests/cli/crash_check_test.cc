// The kill test's check finds each kind of damage it is there to find: a
// check that passes on sound files only proves something when it fails on
// damaged ones.
#include "tests/cli/crash_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/cli/crash_records.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::CliResult;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;
using namespace testing::crash;

constexpr size_t kLongMemo = 3000;
constexpr size_t kMemoOffset = 1 + 8 + 6 + 6 + 16;  // of NOTES inside a record

// Four records as the workload appends them (memos short enough for a
// REPLACE text), and the model that reported them.
Model MakeLog(const std::string& dir) {
  std::vector<std::string> cmds = {kCreate, "USE log EXCLUSIVE", "INDEX ON call TO call",
                                   "INDEX ON id TO id", std::string(kOpenShared) + " EXCLUSIVE"};
  Model m;
  for (int id = 2; m.records.size() < 4; id += 2) {
    if (LongMemo(id, 1)) continue;
    cmds.push_back("APPEND BLANK");
    cmds.push_back("REPLACE id WITH " + std::to_string(id) +
                   ", ver WITH 1, mver WITH 1, call WITH '" + CallFor(id, 1) + "', notes WITH '" +
                   MemoFor(id, 1, kLongMemo) + "'");
    m.records[id] = ModelRecord{0, true, Fields{1, 1, false, 1}, std::nullopt};
  }
  CliResult r = RunTool(dir, cmds);
  EXPECT_EQ(r.status, 0) << r.out;
  return m;
}

// Changes `n` bytes at `at` of a file.
void Poke(const std::string& path, size_t at, const std::string& bytes) {
  std::string b = ReadFileBytes(path);
  b.replace(at, bytes.size(), bytes);
  WriteFileBytes(path, b);
}

size_t RecordAt(const std::string& dbf, int recno) {
  const std::string b = ReadFileBytes(dbf);
  const size_t header = static_cast<uint8_t>(b[8]) | static_cast<uint8_t>(b[9]) << 8;
  const size_t len = static_cast<uint8_t>(b[10]) | static_cast<uint8_t>(b[11]) << 8;
  return header + static_cast<size_t>(recno - 1) * len;
}

TEST(CrashCheckTest, FindsEachKindOfDamage) {
  struct Case {
    const char* name;
    std::function<void(const std::string& dir, Model& m)> damage;
    const char* found;  // in the problems; empty: none
  } cases[] = {
      {"sound files", [](const std::string&, Model&) {}, ""},
      {"a header behind the records",
       [](const std::string& dir, Model&) { Poke(dir + "/log.dbf", 4, std::string(1, '\3')); },
       "header counts 3"},
      {"memos of two records swapped",
       [](const std::string& dir, Model&) {
         const std::string dbf = dir + "/log.dbf";
         const std::string b = ReadFileBytes(dbf);
         const std::string first = b.substr(RecordAt(dbf, 1) + kMemoOffset, 10);
         const std::string second = b.substr(RecordAt(dbf, 2) + kMemoOffset, 10);
         Poke(dbf, RecordAt(dbf, 1) + kMemoOffset, second);
         Poke(dbf, RecordAt(dbf, 2) + kMemoOffset, first);
       },
       "holds the memo of record"},
      {"a deletion mark that was never reported",
       [](const std::string& dir, Model&) {
         Poke(dir + "/log.dbf", RecordAt(dir + "/log.dbf", 3), "*");
       },
       "deleted, reported 1/1/1"},
      {"a reported record missing",
       [](const std::string&, Model& m) {
         m.records[9998] = ModelRecord{0, true, Fields{1, 1, false, 1}, std::nullopt};
       },
       "record ID 9998 reported done is lost"},
      {"a memo cut short",
       [](const std::string& dir, Model&) {
         std::string b = ReadFileBytes(dir + "/log.dbt");
         b.resize(b.size() - 30);
         WriteFileBytes(dir + "/log.dbt", b);
       },
       "its memo is none of its versions"},
      {"an index that missed a change",
       [](const std::string& dir, Model& m) {
         const int id = m.records.begin()->first;
         CliResult r = RunTool(
             dir, {"USE log", "GO 1", "REPLACE ver WITH 2, call WITH '" + CallFor(id, 2) + "'"});
         ASSERT_EQ(r.status, 0) << r.out;
         m.records[id].now.ver = 2;
       },
       "call.ndx"},
      {"a file left behind",
       [](const std::string& dir, Model&) { WriteFileBytes(dir + "/log.old", "x"); },
       "left behind after the next open: log.old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Model m = MakeLog(dir.path());
    c.damage(dir.path(), m);
    const CheckResult r = Checker(dir.path(), kLongMemo).Check(m);
    std::string all;
    for (const std::string& p : r.problems) all += p + "\n";
    if (*c.found == '\0') {
      EXPECT_EQ(all, "");
      EXPECT_EQ(r.found.size(), 4u);
    } else {
      EXPECT_NE(all.find(c.found), std::string::npos) << all;
    }
  }
}

// A change cut off by the kill may be found as before or after it, field
// by field; a change reported done must be found as it was made.
TEST(CrashCheckTest, AStepInFlightMayBeFoundEitherWay) {
  TempDir dir;
  Model m = MakeLog(dir.path());
  const int id = m.records.begin()->first;
  CliResult r = RunTool(dir.path(), {"USE log INDEX call, id", "GO 1",
                                     "REPLACE ver WITH 2, call WITH '" + CallFor(id, 2) + "'"});
  ASSERT_EQ(r.status, 0) << r.out;
  m.records[id].next = Fields{2, 2, false, 2};  // the memo was still to come
  EXPECT_TRUE(Checker(dir.path(), kLongMemo).Check(m).problems.empty());
  m.records[id].next.reset();
  const CheckResult settled = Checker(dir.path(), kLongMemo).Check(m);
  ASSERT_EQ(settled.problems.size(), 1u);
  EXPECT_NE(settled.problems[0].find("holds 2/1/1, reported 1/1/1"), std::string::npos)
      << settled.problems[0];
}

}  // namespace
}  // namespace kelvane
