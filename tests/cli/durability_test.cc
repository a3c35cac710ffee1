// Every change the tool reports done survives the tool's end, however it
// ends: killed, ended by a signal, or beside another copy's work. Each case
// runs the real kelvane-db on real files.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::CliResult;
using testing::LiveCli;
using testing::TempDir;

// Each test gets its own fixture and so its own directory. Run starts a process that has ended
// when it returns, so two Run calls share nothing but the files; LiveCli keeps a process running,
// which lets a test signal it or work beside it.
class DurabilityTest : public ::testing::Test {
 protected:
  CliResult Run(const std::vector<std::string>& args) { return testing::RunCli(dir_.path(), args); }
  // A table of `n` calls C1..Cn with an index on CALL.
  void MakeCalls(int n) {
    // CREATE leaves the new table closed, so USE has to come before the first APPEND BLANK.
    std::vector<std::string> cmds = {"CREATE t (call C 10)", "USE t EXCLUSIVE"};
    for (int i = 1; i <= n; ++i) {
      cmds.push_back("APPEND BLANK");
      cmds.push_back("REPLACE call WITH 'C" + std::to_string(i) + "'");
    }
    cmds.push_back("INDEX ON call TO call");
    CliResult r = Run(cmds);
    // A failed ASSERT returns from this helper only. The calling test goes on, and its own checks
    // then fail as well.
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Reads the low three bytes of the record count, lowest first, from offset 4 of the table: 300
  // records are stored as 2C 01 00, which gives 44 + 256. The uint8_t casts matter, because a byte
  // of 0x80 or more in a signed char would widen to a negative number and set the upper bits. The
  // file must hold at least seven bytes.
  uint32_t HeaderCount() {
    const std::string b = testing::ReadFileBytes(dir_.File("t.dbf"));
    return uint8_t(b[4]) | uint32_t(uint8_t(b[5])) << 8 | uint32_t(uint8_t(b[6])) << 16;
  }
  // Appends calls `from`..`to` in a running tool and waits until it has
  // reported them done.
  static void AppendCalls(LiveCli& cli, int from, int to) {
    for (int i = from; i <= to; ++i) {
      cli.Send("APPEND BLANK");
      cli.Send("REPLACE call WITH 'C" + std::to_string(i) + "'");
    }
    // Commands run in the order sent, so once this text is out, the appends before it have been
    // carried out. Without the wait a signal could arrive while some were still unread.
    cli.Send("? 'appended'");
    ASSERT_TRUE(cli.WaitFor("appended\n")) << cli.out();
  }
  TempDir dir_;
};

TEST_F(DurabilityTest, AppendsReportedDoneSurviveAKillOrAStopSignal) {
  // The cases share one table, so each starts on the files the case before left, those of a killed
  // process included.
  MakeCalls(100);
  struct Case {
    const char* name;
    int sig;
    const char* use;
  } cases[] = {{"killed, shared", SIGKILL, "USE t INDEX call"},
               {"killed, exclusive", SIGKILL, "USE t INDEX call EXCLUSIVE"},
               {"SIGTERM", SIGTERM, "USE t INDEX call"},
               {"SIGHUP", SIGHUP, "USE t INDEX call"},
               {"SIGINT", SIGINT, "USE t INDEX call EXCLUSIVE"}};
  int total = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveCli cli(dir_.path());
    cli.Send(c.use);
    // Ten calls a case: the first adds C101 to C110, the last C141 to C150. Call number and record
    // number stay equal, which the final SEEK relies on.
    AppendCalls(cli, total + 1, total + 10);
    total += 10;
    // Read while the tool is still running, so a count written only at the close would fail here.
    EXPECT_EQ(HeaderCount(), uint32_t(total)) << "the header is true before the tool ends";
    cli.Signal(c.sig);
    const int status = cli.Wait();
    // SIGKILL cannot be caught, so no close can run and Wait gives 1000 + 9 for a process that
    // died of the signal. The other signals must lead to an ordinary exit with 128 + the number,
    // 143 for SIGTERM. The check on the t.@S@ file is left to that branch because it depends on
    // the close.
    if (c.sig == SIGKILL) {
      EXPECT_EQ(status, 1000 + SIGKILL);
    } else {
      EXPECT_EQ(status, 128 + c.sig) << "the tool ends through its close: " << cli.out();
      EXPECT_FALSE(std::filesystem::exists(dir_.File("t.@S@"))) << "logged out of the index";
    }
    EXPECT_EQ(HeaderCount(), uint32_t(total));
  }
  // An exclusive pack keeps every record; an exclusive append goes after them.
  CliResult r = Run({"USE t INDEX call EXCLUSIVE", "APPEND BLANK", "REPLACE call WITH 'LAST'",
                     "PACK", "SEEK 'C150'", "? FOUND(), RECNO()", "COUNT"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 150 records from the set-up and the five cases, and LAST as record 151.
  EXPECT_NE(r.err.find(std::to_string(total + 1) + " records kept"), std::string::npos) << r.err;
  // RECNO() is written ten columns wide after one separating blank, hence eight blanks before 150.
  EXPECT_NE(r.out.find(".T.        150"), std::string::npos) << r.out;
  EXPECT_EQ(HeaderCount(), uint32_t(total + 1));
}

TEST_F(DurabilityTest, AppendsOfAnotherCopyCountForIndexBuildsAndTheClose) {
  MakeCalls(100);
  LiveCli a(dir_.path());
  a.Send("USE t INDEX call");
  // Waiting here makes sure that `a` opened the table at 100 records. Otherwise `b` might append
  // first and `a` would have nothing new to notice.
  a.Send("? 'open'");
  ASSERT_TRUE(a.WaitFor("open\n")) << a.out();
  {
    LiveCli b(dir_.path());
    b.Send("USE t INDEX call");
    AppendCalls(b, 101, 103);
    b.CloseInput();
    EXPECT_EQ(b.Wait(), 0) << b.out();
  }
  a.Send("COUNT");
  ASSERT_TRUE(a.WaitFor("103\n")) << a.out();
  // Records 101 to 103 came from `b` after `a` had opened the table. Finding C102 after REINDEX
  // and C103 in the new index shows that both builds read up to the present end, not up to the 100
  // records known at the open.
  a.Send("REINDEX");
  a.Send("SEEK 'C102'");
  a.Send("? FOUND()");
  ASSERT_TRUE(a.WaitFor(".T.")) << a.out();
  a.Send("INDEX ON call TO call2");
  a.Send("SEEK 'C103'");
  a.Send("? FOUND()");
  ASSERT_TRUE(a.WaitFor(".T.")) << a.out();
  // Its verdict is checked through the exit status below; a faulty index would make that 1.
  a.Send("CHECK INDEX");
  a.CloseInput();
  EXPECT_EQ(a.Wait(), 0) << a.out();
  // `a` started from 100. Writing that number back at its close would cut the three records of `b`
  // out of the table.
  EXPECT_EQ(HeaderCount(), 103u) << "the close writes no lower count";
  CliResult r = Run({"USE t EXCLUSIVE", "PACK"});
  EXPECT_NE(r.err.find("103 records kept"), std::string::npos) << r.out << r.err;
}

TEST_F(DurabilityTest, ATornLastRecordIsReportedAndLeftOut) {
  MakeCalls(3);
  std::string b = testing::ReadFileBytes(dir_.File("t.dbf"));
  // What is left is a 65-byte header and three records of 11 bytes, 98 bytes in all. The header
  // count stays 3, so the bytes added next lie beyond the counted records.
  b.pop_back();             // the end mark
  b += std::string(" C4");  // a record whose write was cut short
  testing::WriteFileBytes(dir_.File("t.dbf"), b);
  CliResult r = Run({"USE t EXCLUSIVE", "COUNT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Note: File: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("unfinished record after record 3 was left out"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("3"), std::string::npos);
  const std::string fixed = testing::ReadFileBytes(dir_.File("t.dbf"));
  // `b` has 98 + 3 = 101 bytes here. Without the three torn bytes and with the end mark added, the
  // file is back at 99.
  EXPECT_EQ(fixed.size(), b.size() - 3 + 1) << "cut off, the end mark back";
  EXPECT_EQ(fixed.back(), '\x1A');
}

TEST_F(DurabilityTest, AReplaceAUniqueIndexRefusesChangesNeitherRecordNorIndex) {
  CliResult r =
      Run({"CREATE t (id N 3, call C 10)", "USE t EXCLUSIVE", "APPEND BLANK",
           "REPLACE id WITH 1, call WITH 'A'", "APPEND BLANK", "REPLACE id WITH 2, call WITH 'B'",
           "INDEX ON id TO i", "INDEX ON call TO c UNIQUE"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string before = testing::ReadFileBytes(dir_.File("t.dbf"));
  // Record 2 would get a free id but a call that record 1 holds. With "i, c" the refusing index
  // comes second, so a key moved in `i` before the check would show up as damage; "c, i" covers
  // the opposite order.
  for (const char* order : {"i, c", "c, i"}) {
    SCOPED_TRACE(order);
    r = Run({std::string("USE t INDEX ") + order, "GO 2", "REPLACE id WITH 9, call WITH 'A'"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("Key \"A\" is held by record 1 in the UNIQUE index"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("the record was left unchanged [REPLACE]"), std::string::npos) << r.err;
    EXPECT_EQ(testing::ReadFileBytes(dir_.File("t.dbf")), before);
    // A new process looks at what is on disk: id 2 is still found, id 9 is not, and B still leads
    // to record 2. So neither index took part of the refused change.
    r = Run({std::string("USE t INDEX ") + order, "CHECK INDEX 1", "CHECK INDEX 2",
             "SET INDEX TO i", "SEEK 2", "? FOUND()", "SEEK 9", "? FOUND()", "SET INDEX TO c",
             "SEEK 'B'", "? RECNO()"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(".T.\n.F.\n         2"), std::string::npos) << r.out;
    // A SEEK without a match writes this line to the error output but is no error: the batch goes
    // on and the status stays 0.
    EXPECT_EQ(r.err, "Not found\n") << "a status line";
  }
  // A key no other record holds is taken.
  r = Run({"USE t INDEX c, i", "GO 2", "REPLACE id WITH 9, call WITH 'Z'", "CHECK INDEX 1",
           "CHECK INDEX 2", "SET ORDER TO 2", "SEEK 9", "? FOUND()"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(".T."), std::string::npos) << r.out;
}

TEST_F(DurabilityTest, EraseRefusesATableMemoOrIndexAnotherProgramHasOpen) {
  CliResult r = Run({"CREATE t (call C 10, notes M)", "USE t EXCLUSIVE", "INDEX ON call TO call"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* use : {"USE t INDEX call", "USE t INDEX call EXCLUSIVE"}) {
    SCOPED_TRACE(use);
    LiveCli holder(dir_.path());
    holder.Send(use);
    holder.Send("? 'open'");
    ASSERT_TRUE(holder.WaitFor("open\n")) << holder.out();
    // The pattern t.* covers the table and its memo file. All three files are checked after each
    // attempt, so an ERASE that removed one before being refused would be caught.
    for (const char* file : {"t.dbf", "t.dbt", "call.ndx", "t.*"}) {
      r = Run({std::string("ERASE ") + file});
      EXPECT_NE(r.status, 0) << file;
      EXPECT_TRUE(std::filesystem::exists(dir_.File("t.dbf")));
      EXPECT_TRUE(std::filesystem::exists(dir_.File("t.dbt")));
      EXPECT_TRUE(std::filesystem::exists(dir_.File("call.ndx")));
    }
    // The holder must still be able to write after the refused attempts. Each of the two rounds
    // adds one C1, which makes the 2 that COUNT shows below.
    AppendCalls(holder, 1, 1);
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0) << holder.out();
  }
  r = Run({"USE t INDEX call", "SEEK 'C1'", "? FOUND()", "COUNT"});
  EXPECT_NE(r.out.find(".T.\n2\n"), std::string::npos) << r.out << r.err;
  // The same command succeeds once no process has the index open, so the refusals came from the
  // holder.
  r = Run({"ERASE call.ndx"});
  EXPECT_EQ(r.status, 0) << "a file nobody holds is erased: " << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("call.ndx")));
}

// A kill at the rename that puts a rebuilt index in place, or a disk too
// full for the build, leaves the old index whole.
TEST_F(DurabilityTest, IndexBuildsNeverDestroyTheOldIndex) {
  MakeCalls(300);
  const std::string before = testing::ReadFileBytes(dir_.File("call.ndx"));
  // strace kills the tool as it enters the rename system call, when the new index has been built
  // but is not yet in place. The injection goes by the name of the call, so a switch to renameat
  // in the tool would slip past it. The single quotes keep each command one argument.
  const std::string cmd =
      "cd " + dir_.path() + " && strace -f -o /dev/null -e inject=rename:signal=KILL " +
      testing::CliPath() + " 'USE t INDEX call EXCLUSIVE' REINDEX > /dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  // The shell also returns non-zero when strace cannot be started. The leftover .$$$ file checked
  // below is what shows that the build got as far as the rename.
  ASSERT_NE(rc, 0) << "killed at its rename";
  EXPECT_EQ(testing::ReadFileBytes(dir_.File("call.ndx")), before);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("call.ndx.$$$"))) << "the unfinished build";
  CliResult r = Run({"USE t INDEX call", "CHECK INDEX", "SEEK 'C250'", "? RECNO()"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("removed the unfinished index build"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("250"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("call.ndx.$$$")));
  // A new index killed at its rename leaves no index file.
  const std::string fresh =
      "cd " + dir_.path() + " && strace -f -o /dev/null -e inject=rename:signal=KILL " +
      testing::CliPath() + " 'USE t EXCLUSIVE' 'INDEX ON call TO other' > /dev/null 2>&1";
  ASSERT_NE(std::system(fresh.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("other.ndx")));
}

// An index that missed a key move (a kill between the record write and
// the key move) is a repairable fault, not a locked door.
TEST_F(DurabilityTest, AStaleIndexOpensIsReportedAndRepairedByReindex) {
  MakeCalls(3);
  CliResult r = Run({"USE t", "GO 1", "REPLACE call WITH 'A'"});  // the index is not open
  ASSERT_EQ(r.status, 0) << r.err;
  // The index still has C1 as the key of record 1. A batch stops at its first error, so 'appended'
  // in the output shows that staleness is reported without refusing the USE or the writes.
  r = Run({"USE t INDEX call", "APPEND BLANK", "REPLACE call WITH 'D'", "? 'appended'"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("appended"), std::string::npos);
  EXPECT_NE(r.err.find("is stale"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("run REINDEX to rebuild it"), std::string::npos) << r.err;
  r = Run({"USE t INDEX call", "CHECK INDEX"});
  EXPECT_EQ(r.status, 1) << "CHECK INDEX finds the fault: " << r.out << r.err;
  r = Run({"USE t INDEX call", "REINDEX", "CHECK INDEX", "SEEK 'A'", "? RECNO()", "SEEK 'D'",
           "? RECNO()"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The four keys are A, C2, C3 and D.
  EXPECT_NE(r.out.find("ok: 4 keys"), std::string::npos) << r.out;
  const size_t a_at = r.out.find("\n         1");
  EXPECT_NE(a_at, std::string::npos) << r.out;
  // The search starts at the first hit, so record 4 for 'D' has to come after record 1 for 'A'.
  EXPECT_NE(r.out.find("\n         4", a_at), std::string::npos) << r.out;
  r = Run({"USE t INDEX call"});
  EXPECT_EQ(r.err.find("stale"), std::string::npos) << r.err;
}

// The records move in a PACK before the memo step runs: when that step
// fails, the indexes are rebuilt all the same.
TEST_F(DurabilityTest, IndexesMatchTheRecordsWhenThePackOfTheMemoFails) {
  std::vector<std::string> cmds = {"CREATE t (call C 10, notes M)", "USE t EXCLUSIVE"};
  for (int i = 1; i <= 30; ++i) {
    cmds.push_back("APPEND BLANK");
    cmds.push_back("REPLACE call WITH 'C" + std::to_string(i) + "', notes WITH 'memo " +
                   std::to_string(i) + "'");
  }
  cmds.insert(cmds.end(), {"INDEX ON call TO call", "GO 3", "DELETE", "GO 10", "DELETE"});
  CliResult r = Run(cmds);
  ASSERT_EQ(r.status, 0) << r.err;
  std::filesystem::create_directory(dir_.File("t.dt~"));  // the memo step cannot make its new file
  r = Run({"USE t INDEX call EXCLUSIVE", "PACK"});
  EXPECT_NE(r.status, 0) << "the memo step's failure is reported";
  std::filesystem::remove(dir_.File("t.dt~"));
  // The pack of table, memo file and index is one step: none of it happened.
  r = Run({"USE t INDEX call", "CHECK INDEX", "SEEK 'C20'", "? call, notes", "COUNT"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ok: 30 keys"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C20        memo 20"), std::string::npos) << r.out;
}

// A PACK killed at any of its renames (table, memo file, index) used to
// leave the packed table beside the old memo file, so that a record showed
// another record's memo. Whatever rename the kill meets, the next open shows
// the old table or the packed one, each record with its own memo, the index
// complete, and no scratch file left.
TEST_F(DurabilityTest, APackKilledAtItsRenamesKeepsEveryMemoWithItsRecord) {
  if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
  bool packed_seen = false, old_seen = false;
  // Before the renames come the flushes of the new files (killed there, the
  // pack has not happened); the renames all follow the commit point.
  const struct {
    const char* call;
    int nth;
  } kills[] = {{"fsync", 1},  {"fsync", 2},  {"fsync", 3}, {"rename", 1},
               {"rename", 2}, {"rename", 3}, {"rename", 4}};
  for (const auto& kill : kills) {
    SCOPED_TRACE(std::string("killed at ") + kill.call + " " + std::to_string(kill.nth));
    for (const char* f : {"t.dbf", "t.dbt", "id.ndx"}) std::filesystem::remove(dir_.File(f));
    std::vector<std::string> cmds = {"CREATE t (id C 4, notes M)", "USE t EXCLUSIVE"};
    for (int i = 1; i <= 5; ++i) {
      const std::string id = "I" + std::to_string(i);
      cmds.push_back("APPEND BLANK");
      cmds.push_back("REPLACE id WITH '" + id + "', notes WITH 'memo for " + id + "'");
    }
    cmds.insert(cmds.end(), {"INDEX ON id TO id", "GO 1", "DELETE", "GO 3", "DELETE"});
    CliResult r = Run(cmds);
    ASSERT_EQ(r.status, 0) << r.err;
    // The leak checker cannot run under a tracer.
    const std::string pack =
        "cd '" + dir_.path() +
        "' && ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e inject=" + kill.call +
        ":signal=KILL:when=" + std::to_string(kill.nth) + " '" + testing::CliPath() +
        "' 'USE t INDEX id' PACK > /dev/null 2>&1";
    const int status = std::system(pack.c_str());
    if (std::string(kill.call) == "rename" && kill.nth == 4) {
      EXPECT_EQ(status, 0) << "a pack has three renames";
    }

    r = Run({"USE t INDEX id", "CHECK INDEX", "? RECCOUNT()"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("ok: "), std::string::npos) << r.out;
    const int count = std::atoi(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1).c_str());
    ASSERT_TRUE(count == 5 || count == 3) << r.out;
    (count == 3 ? packed_seen : old_seen) = true;
    std::vector<std::string> show = {"USE t"};
    for (int n = 1; n <= count; ++n) {
      show.push_back("GO " + std::to_string(n));
      show.push_back("? ID, NOTES");
    }
    r = Run(show);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<int> ids =
        count == 3 ? std::vector<int>{2, 4, 5} : std::vector<int>{1, 2, 3, 4, 5};
    std::string expect;
    for (int i : ids) {
      const std::string id = "I" + std::to_string(i);
      expect += id + std::string(5 - id.size(), ' ') + "memo for " + id + "\n";
    }
    EXPECT_EQ(r.out, expect) << "each record shows its own memo";
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.find('~') == std::string::npos && name.find("$$$") == std::string::npos)
          << name << " left behind";
    }
  }
  EXPECT_TRUE(packed_seen && old_seen);
}

// PACK and the index builds take a shared table for themselves for a
// moment; afterwards the table and its indexes are shared again, so the
// other copy of the program opens them and goes on appending.
TEST_F(DurabilityTest, WorkThatTakesASharedTableForAMomentGivesItsIndexesBack) {
  MakeCalls(5);
  for (const char* work : {"PACK", "REINDEX", "INDEX ON call TO call"}) {
    SCOPED_TRACE(work);
    LiveCli holder(dir_.path());
    holder.Send("USE t INDEX call");
    holder.Send("GO 1");
    holder.Send("DELETE");
    holder.Send(work);
    holder.Send("? 'worked'");
    ASSERT_TRUE(holder.WaitFor("worked\n")) << holder.out();
    CliResult r = Run({"USE t INDEX call", "APPEND BLANK", "REPLACE call WITH 'OTHER'"});
    EXPECT_EQ(r.status, 0) << r.err;
    holder.Send("SEEK 'OTHER'");
    holder.Send("? FOUND()");
    EXPECT_TRUE(holder.WaitFor(".T.\n")) << holder.out();
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0) << holder.out();
  }
}

}  // namespace
}  // namespace kelvane
