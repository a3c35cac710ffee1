// APPEND BLANK, DELETE, RECALL, REPLACE's lock, PACK and ERASE of kelvane-db:
// the real binary on real files, and a second process holding locks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/shell.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/engine/table/shared_table_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

using testing::ChildChannel;
using testing::ChildProcess;
using testing::UseAfresh;

// The header is 32 bytes, plus 32 for each of the two fields that Calls() declares, plus one
// terminator byte: 32 + 64 + 1 = 97. A record is a deletion flag and two fields of three bytes: 1
// + 3 + 3 = 7. Change these together with the fields in Calls().
constexpr size_t kHeaderLen = 97, kRecLen = 7;

// Builds a table whose record numbers count from 1, as do the entries of deleted. Each call must
// fill its three-byte field exactly, since RecordsOf() cuts records at fixed offsets.
Dbf3 Calls(const std::vector<std::string>& calls, const std::vector<int>& deleted = {}) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 3}, {"NO", 'N', 3}};
  int i = 0;
  for (const std::string& c : calls) {
    ++i;
    const bool del = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
    // The remainder keeps NO at one digit, so two blanks and the digit fill its width of 3. Record
    // 12 would hold "  2".
    t.records.push_back(Record({c, "  " + std::to_string(i % 10)}, del));
  }
  return t;
}

// Cuts out the raw records, flag byte first, trusting the header's count and not the file's
// length, so a write that forgets the header shows up as a missing record.
std::vector<std::string> RecordsOf(const std::string& file) {
  std::vector<std::string> out;
  // Only the low two bytes of the little-endian count are read, enough for up to 65535 records.
  // The casts keep a byte of 0x80 or more from turning negative before the bits are joined.
  const size_t count = uint8_t(file[4]) | uint8_t(file[5]) << 8;
  for (size_t i = 0; i < count; ++i) out.push_back(file.substr(kHeaderLen + i * kRecLen, kRecLen));
  return out;
}

class UpdateCommandsTest : public ::testing::Test {
 protected:
  // Tests here change the table, so each starts from the same three undeleted records.
  void SetUp() override { WriteFileBytes(path_, Calls({"AAA", "BBB", "CCC"}).Bytes()); }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(dir_.path(), args); }
  std::string Bytes() const { return ReadFileBytes(path_); }

  TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  std::string path_ = dir_.File("t.dbf");
};

// Record 1 ends up marked, record 3 is marked and then unmarked, record 2 is marked last, and the
// blank record 4 stays unmarked. PACK then has two records to drop, one of them between records
// that differ in fate.
TEST_F(UpdateCommandsTest, AppendDeleteRecallAndPackChangeTheTable) {
  CliResult r = Run(
      {"USE t", "APPEND BLANK", "GO 1", "DELETE", "GO 3", "DELETE", "RECALL", "GO 2", "DELETE"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(RecordsOf(Bytes()),
            (std::vector<std::string>{"*AAA  1", "*BBB  2", " CCC  3", "      0"}));
  // The end mark has to move behind the appended record.
  EXPECT_EQ(Bytes().back(), '\x1A');

  r = Run({"USE t", "PACK"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "") << "standard output holds data only";
  EXPECT_EQ(r.err, "2 records kept\n");
  EXPECT_EQ(RecordsOf(Bytes()), (std::vector<std::string>{" CCC  3", "      0"}));
  // The file itself must shrink, not just the header's count: 97 + 14 + 1 = 112 bytes.
  EXPECT_EQ(Bytes().size(), kHeaderLen + 2 * kRecLen + 1);
}

// Values the record image cannot carry: REPLACE of another field keeps
// them, LIST shows a number's stored text, and APPEND BLANK after such a
// record appends a blank one.
TEST_F(UpdateCommandsTest, ReplaceKeepsTheFieldsItDoesNotChangeAndAppendBlankIsBlank) {
  Dbf3 t;
  t.fields = {{"C", 'C', 3}, {"OK", 'L', 1}, {"FINE", 'N', 19, 6}, {"BIG", 'N', 11}};
  t.records.push_back(Record({"abc", "?", "  1234567890.123456", "10000000000"}));
  WriteFileBytes(path_, t.Bytes());
  CliResult r =
      Run({"USE t", "REPLACE c WITH 'xyz'", "LIST", "APPEND BLANK", "REPLACE c WITH 'new'"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1234567890.123456"), std::string::npos) << r.out;
  const std::string bytes = Bytes();
  // Four fields here, so the file-wide constants do not apply: the header is 32 * 5 + 1 = 161
  // bytes and a record is 35.
  const size_t header = 32 * 5 + 1, len = 1 + 3 + 1 + 19 + 11;
  // Only the first three bytes after the flag differ from what was stored; the "?" and all digits
  // of both numbers come through unchanged.
  EXPECT_EQ(bytes.substr(header, len), " xyz?  1234567890.12345610000000000");
  // The new record takes nothing from the one before it: the logical field is F, and the numbers
  // are zeros padded to widths 19 and 11, the first with its six decimals.
  EXPECT_EQ(bytes.substr(header + len, len),
            " newF" + std::string(11, ' ') + "0.000000" + std::string(10, ' ') + "0");
}

// A number that is not finite has no text a field can hold: REPLACE
// refuses it and stores nothing.
TEST_F(UpdateCommandsTest, ReplaceRefusesANumberThatIsNotFinite) {
  const std::string before = Bytes();
  // 1E308 still fits a double, but ten times that overflows to infinity, so the value goes bad in
  // the expression and not in reading the literal.
  CliResult r = Run({"USE t", "GO 2", "REPLACE no WITH 1E308*10"});
  EXPECT_EQ(r.status, ExitStatusFor(220)) << r.err;
  EXPECT_NE(r.err.find("Not a finite number for NO"), std::string::npos) << r.err;
  EXPECT_EQ(Bytes(), before);
}

TEST_F(UpdateCommandsTest, BadUseOfTheCommandsIsReported) {
  struct Case {
    std::vector<std::string> commands;
    std::string error;
  } cases[] = {
      {{"DELETE"}, "[DELETE]"},
      {{"USE t", "DELETE 3"}, "Unexpected text: 3 [DELETE]"},
      {{"USE t", "GO BOTTOM", "SKIP", "RECALL"}, "No current record: at end of file [RECALL]"},
      {{"USE t", "APPEND BLANK now"}, "Unexpected text: now [APPEND BLANK]"},
      {{"ERASE"}, "Missing file name or pattern [ERASE]"},
      {{"ERASE nothing.here"}, "Error erasing nothing.here"},
  };
  // Compared once after the loop, so no case may change the table, even those that open it first.
  const std::string before = Bytes();
  for (const Case& c : cases) {
    CliResult r = Run(c.commands);
    EXPECT_NE(r.status, 0) << c.error;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  EXPECT_EQ(Bytes(), before);
}

TEST_F(UpdateCommandsTest, LocksHeldByAnotherProgramAreReportedNotWaitedFor) {
  const std::string path = path_;
  // The child takes each lock, reports it, and blocks in Receive() until told to go on, so the
  // parent decides how long a lock lasts. The distinct return values tell which step failed when
  // Wait() is checked.
  ChildProcess holder([path](ChildChannel& ch) {
    if (!UseAfresh(path)) return 1;
    GO(2);
    if (!RLock()) return 2;
    ch.Send("record");
    ch.Receive();
    Unlock();
    if (!ALock()) return 3;
    ch.Send("append");
    ch.Receive();
    Unlock();
    ch.Send("free");
    ch.Receive();
    return 0;
  });
  // Without this wait the tool could run before the child has its lock.
  holder.Expect("record");
  const std::string before = Bytes();
  for (std::string op : {"DELETE", "RECALL", "REPLACE"}) {
    // The error names the bare command in brackets, so op stays a single word and REPLACE gets its
    // arguments only here.
    CliResult r = Run({"USE t", "GO 2", op == "REPLACE" ? "REPLACE CALL WITH 'X'" : op});
    EXPECT_EQ(r.status, 1) << op;  // held by another: the expected conflict of shared use
    EXPECT_NE(r.err.find("Record is in use by another: #2 [" + op + "]"), std::string::npos)
        << r.err;
    EXPECT_EQ(Bytes(), before) << op;
  }
  CliResult r;
  r = Run({"USE t", "GO 3", "DELETE"});  // another record is free
  EXPECT_EQ(r.status, 0) << r.err;
  // RECALL takes back the mark just set on record 3, and the append makes four records while
  // record 2 is still locked.
  r = Run({"USE t", "GO 3", "RECALL", "APPEND BLANK"});  // the append lock is free too
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string four = Bytes();
  EXPECT_EQ(RecordsOf(four).size(), 4u);

  holder.Send("next");
  holder.Expect("append");
  r = Run({"USE t", "APPEND BLANK"});
  EXPECT_EQ(r.status, 1);  // held by another: the expected conflict of shared use
  EXPECT_NE(r.err.find("Table is in use by another for appending: "), std::string::npos) << r.err;
  EXPECT_EQ(Bytes(), four);
  // The holder now has just the append lock, so record 2, refused earlier, can be deleted.
  r = Run({"USE t", "GO 2", "DELETE"});
  EXPECT_EQ(r.status, 0) << r.err;

  holder.Send("next");
  holder.Expect("free");
  r = Run({"USE t", "APPEND BLANK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RecordsOf(Bytes()).size(), 5u);
  holder.Send("end");
  EXPECT_EQ(holder.Wait(), 0);
}

// Every lock is waited for the same way: a lock the other program gives up
// within the wait is taken, and the command does its work.
TEST_F(UpdateCommandsTest, ALockFreedDuringTheWaitIsTaken) {
  struct Case {
    const char* command;
    bool append;  // the append lock, else record 2's lock
    std::vector<std::string> after;
  } cases[] = {
      {"REPLACE CALL WITH 'X'", false, {" AAA  1", " X    2", " CCC  3"}},
      {"DELETE", false, {" AAA  1", "*BBB  2", " CCC  3"}},
      {"APPEND BLANK", true, {" AAA  1", " BBB  2", " CCC  3", "      0"}},
  };
  for (const Case& c : cases) {
    // The previous case changed the table, and each expected result starts from the original
    // records.
    WriteFileBytes(path_, Calls({"AAA", "BBB", "CCC"}).Bytes());
    const std::string path = path_;
    const bool append = c.append;
    ChildProcess holder([path, append](ChildChannel& ch) {
      if (!UseAfresh(path)) return 1;
      GO(2);
      if (!(append ? ALock() : RLock())) return 2;
      ch.Send("held");
      ::usleep(300 * 1000);  // a third of the tool's wait
      Unlock();
      // Keeps the child alive with the table open until the results are checked, so the lock is
      // freed by Unlock() and not by the process ending.
      ch.Receive();
      return 0;
    });
    holder.Expect("held");
    CliResult r = Run({"USE t", "GO 2", c.command});
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(RecordsOf(Bytes()), c.after) << c.command;
    holder.Send("end");
    EXPECT_EQ(holder.Wait(), 0);
  }
}

// A table another program holds exclusively is "in use by another" too.
TEST_F(UpdateCommandsTest, ATableOpenExclusivelyElsewhereEndsTheBatchWithStatusOne) {
  const std::string path = path_;
  ChildProcess other([path](ChildChannel& ch) {
    if (!USE(path + " EXCLUSIVE")) return 1;
    ch.Send("open");
    ch.Receive();
    return 0;
  });
  other.Expect("open");
  CliResult r = Run({"USE t", "LIST"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("(Error # 32)"), std::string::npos) << r.err;
  other.Send("close");
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(UpdateCommandsTest, PackIsRefusedWhileAnotherProgramHasTheTableOpen) {
  // Record 1 is already marked deleted, so a PACK that went ahead would change the bytes; with
  // nothing to remove, the comparison below would prove little.
  WriteFileBytes(path_, Calls({"AAA", "BBB"}, {1}).Bytes());
  const std::string path = path_;
  ChildProcess other([path](ChildChannel& ch) {
    if (!UseAfresh(path)) return 1;
    ch.Send("open");
    ch.Receive();
    return 0;
  });
  other.Expect("open");
  const std::string before = Bytes();
  CliResult r = Run({"USE t", "PACK"});
  EXPECT_EQ(r.status, 1) << "in use by another";
  EXPECT_NE(r.err.find("Cannot open database exclusively."), std::string::npos) << r.err;
  EXPECT_EQ(Bytes(), before);
  other.Send("close");
  EXPECT_EQ(other.Wait(), 0);
  // The same command works once the other process has ended, which ties the refusal to that
  // process alone.
  r = Run({"USE t", "PACK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RecordsOf(Bytes()), std::vector<std::string>{" BBB  2"});
}

TEST_F(UpdateCommandsTest, EraseDeletesFilesButNeverAnOpenTable) {
  for (const char* n : {"a.tmp", "B.TMP", "keep.txt"}) WriteFileBytes(dir_.File(n), "x");
  // The pattern has to match B.TMP as well, whatever the case of its letters.
  CliResult r = Run({"ERASE *.tmp", "ERASE keep.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  for (const char* n : {"a.tmp", "B.TMP", "keep.txt"})
    EXPECT_NE(stat(dir_.File(n).c_str(), &st), 0) << n;
  r = Run({"USE t", "ERASE t.dbf"});
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.err.find("File is open in a work area: t.dbf [ERASE]"), std::string::npos) << r.err;
  // A pattern that matches the open table is refused just like its plain name.
  r = Run({"USE t", "ERASE T.*"});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(stat(path_.c_str(), &st), 0);
  // Every Run() starts with no table open, so the file refused above can now be erased.
  r = Run({"ERASE t.dbf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(stat(path_.c_str(), &st), 0);
}

// In one process: each command gives its lock back when it is done.
TEST_F(UpdateCommandsTest, TheToolHoldsNoLockBetweenCommands) {
  // The engine's state belongs to the whole process, so it is reset before the shell uses it and
  // again at the end for later tests.
  ResetEngine();
  ShowErrorsOff();
  std::ostringstream out, err;
  cli::Shell shell({}, out, err);
  ASSERT_TRUE(shell.Execute("USE " + path_)) << err.str();
  ASSERT_TRUE(shell.Execute("GO 2"));
  ASSERT_TRUE(shell.Execute("DELETE")) << err.str();
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);
  const std::string path = path_;
  // LockState is only what this process believes; a second process taking both locks shows that
  // the files are really free.
  ChildProcess probe([path](ChildChannel&) {
    if (!UseAfresh(path)) return 1;
    GO(2);
    if (!RLock()) return 2;
    Unlock();
    return ALock() ? 0 : 3;
  });
  // The probe ends still holding the append lock, so it must be gone before the shell appends.
  EXPECT_EQ(probe.Wait(), 0);
  ASSERT_TRUE(shell.Execute("APPEND BLANK")) << err.str();
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);
  ASSERT_TRUE(shell.Execute("RECALL")) << err.str();
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);
  ResetEngine();
}

}  // namespace
}  // namespace kelvane
