// The memo file's layout, its opening and closing with the table, appends at
// the end under the lock byte (with a real second process), and copying.
#include "engine/memo/memo_file.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/memo/memo_reader.h"
#include "engine/os/fault_file_system.h"
#include "engine/table/dbf_file.h"
#include "tests/engine/memo/memo_fixture.h"
#include "tests/support/child_process.h"

namespace kelvane::testing {
namespace {

using MemoFileTest = MemoTest;

std::string NewMemoFileBytes() {
  std::string s(513, '\0');
  s[0] = 1;
  s[512] = '\x1A';
  return s;
}

TEST_F(MemoFileTest, CreateMemoFileAndCreateDbfWriteTheSame513Bytes) {
  WriteFileBytes(dir_.File("old.dbt"), std::string(3000, 'x'));
  CreateMemoFile(dir_.File("old.dbf"));
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(ReadFileBytes(dir_.File("old.dbt")), NewMemoFileBytes());

  std::vector<FieldEntry> defs = {{"NAME", 'C', 8, 0, 0}, {"NOTE", 'M', 10, 0, 0}};
  ASSERT_TRUE(CreateDbf(dir_.File("CLUB.DBF"), defs));
  EXPECT_EQ(ReadFileBytes(dir_.File("CLUB.DBT")), NewMemoFileBytes());
  EXPECT_EQ(static_cast<uint8_t>(ReadFileBytes(dir_.File("CLUB.DBF"))[0]), 0x83);
}

TEST_F(MemoFileTest, UseOpensTheMemoFileNamedInTheTablesLetterCase) {
  struct Case {
    const char* table;
    const char* memo;
  } cases[] = {{"vestra.dbf", "vestra.dbt"}, {"CLUB.DBF", "CLUB.DBT"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    ASSERT_TRUE(OpenTable(c.table, {{"A", {0}}}, NewMemoFileBytes())) << Eng().ErrText;
    MemoDesc* d = CurrentMemoDesc();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->MemoPath, dir_.File(c.memo));
    EXPECT_EQ(MemoName(), dir_.File(c.memo));
    EXPECT_FALSE(d->MemoLocked);
    ASSERT_TRUE(CloseArea());
  }
}

TEST_F(MemoFileTest, UseFailsWithoutItsMemoFileAndLeavesTheAreaEmpty) {
  WriteFileBytes(dir_.File("t.dbf"), MemoTableBytes({{"A", {0}}}));
  EXPECT_FALSE(USE(dir_.File("t.dbf")));
  EXPECT_EQ(Eng().ErrCode, 2);
  EXPECT_NE(Eng().ErrText.find("Problem with memo [USE("), std::string::npos) << Eng().ErrText;
  EXPECT_EQ(CurrentWorkArea(), nullptr);
}

TEST_F(MemoFileTest, OpeningASecondMemoFileForTheAreaIs1007) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewMemoFileBytes()));
  OpenMemo(dir_.File("t"));
  EXPECT_EQ(Eng().ErrCode, 1007);
  EXPECT_EQ(Eng().ErrText, dir_.File("t.dbt") + " [USE]");
  EXPECT_NE(CurrentMemoDesc(), nullptr);  // the first one stays open
}

TEST_F(MemoFileTest, MemoOperationsWithoutTableOrMemoFileAreRefused) {
  int32_t block = 0;
  EXPECT_TRUE(MemoCheck("AssignMemo"));
  EXPECT_EQ(Eng().ErrCode, 215);
  EXPECT_EQ(Eng().ErrText, " [AssignMemo]");

  WriteFileBytes(dir_.File("plain.dbf"), [] {
    std::string s = MemoTableBytes({{"A", {}}}, 0);
    s[0] = 0x03;
    return s;
  }());
  ASSERT_TRUE(USE(dir_.File("plain.dbf")));
  EXPECT_EQ(WriteMemoText("text"), 0);
  EXPECT_EQ(Eng().ErrCode, 1019);
  EXPECT_EQ(Eng().ErrText, dir_.File("plain.dbf") + " No Memo Field [WriteMemoText]");
  (void)block;
}

TEST_F(MemoFileTest, AppendsGoToTheEndInWholeBlocksAndKeepTheHeaderCurrent) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewMemoFileBytes()));
  // The first memo of a new file takes block 1 over the end byte at 512.
  EXPECT_EQ(WriteMemoText("first   "), 1);
  std::string expect = NewMemoFileBytes().substr(0, 512) + "first\x1A\x1A";
  PutLe32(expect, 0, 2);
  EXPECT_EQ(MemoBytes(), expect);
  // The next one starts at block 2 after zero padding; a long one spans
  // blocks, and the header's next free block is the size in whole blocks.
  EXPECT_EQ(WriteMemoText("second"), 2);
  const std::string big(700, 'b');
  EXPECT_EQ(WriteMemoText(big), 3);
  expect.resize(1024, '\0');
  expect += "second\x1A\x1A";
  expect.resize(1536, '\0');
  expect += big + "\x1A\x1A";
  PutLe32(expect, 0, 5);
  EXPECT_EQ(MemoBytes(), expect);
  // Nothing is stored for an empty or blank text.
  EXPECT_EQ(WriteMemoText("   "), 0);
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(MemoBytes(), expect);
}

TEST_F(MemoFileTest, AWrongNextFreeBlockInTheHeaderNeverDecidesWhereAMemoGoes) {
  // The header claims block 1 is free although two memos are there.
  std::string dbt = DbtBytes({MemoOf({"one"}), MemoOf({"two"})}, 1);
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, dbt));
  EXPECT_EQ(WriteMemoText("three"), 3);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", ""}));
  ASSERT_TRUE(ReadMemoLines(2, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"two", ""}));
  EXPECT_EQ(GetLe32(MemoBytes(), 0), 4u);
}

TEST_F(MemoFileTest, AFileCutShortInsideItsHeaderNeverGetsAMemoInBlockZero) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, std::string(100, '\0')));
  EXPECT_EQ(WriteMemoText("safe"), 1);
  const std::string bytes = MemoBytes();
  ASSERT_EQ(bytes.size(), 518u);
  EXPECT_EQ(bytes.substr(512), "safe\x1A\x1A");
  EXPECT_EQ(GetLe32(bytes, 0), 2u);
}

TEST_F(MemoFileTest, ALockHeldByAnotherProgramRefusesTheAppendAfterElevenTries) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewMemoFileBytes()));
  const std::string memo = memo_;
  ChildProcess child([memo](ChildChannel& ch) {
    os::FileHandle h = os::kNoFile;
    if (os::PosixFs().Open(memo, os::kModeShared, &h) != 0) return 1;
    if (os::PosixFs().LockRange(h, 10, 1, true) != 0) return 2;
    ch.Send("locked");
    ch.Receive();
    os::PosixFs().UnlockRange(h, 10, 1);
    ch.Send("free");
    ch.Receive();
    return 0;
  });
  child.Expect("locked");
  os::FaultFileSystem fault(os::PosixFs());
  Eng().Fs = &fault;
  EXPECT_EQ(WriteMemoText("blocked"), 0);
  EXPECT_EQ(Eng().ErrCode, 1017);
  EXPECT_EQ(Eng().ErrText, memo);
  EXPECT_EQ(fault.Calls(os::FsOp::kLock), 11);
  EXPECT_FALSE(CurrentMemoDesc()->MemoLocked);
  EXPECT_EQ(MemoBytes(), NewMemoFileBytes());  // nothing written

  child.Send("release");
  child.Expect("free");
  EXPECT_EQ(WriteMemoText("now"), 1);
  EXPECT_EQ(Eng().ErrCode, 0);
  child.Send("end");
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(MemoFileTest, TheLockByteIsHeldOnlyDuringAnAppendAndNotAtAllWhenExclusive) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewMemoFileBytes()));
  os::FaultFileSystem fault(os::PosixFs());
  Eng().Fs = &fault;
  ASSERT_EQ(WriteMemoText("x1234"), 1);
  EXPECT_EQ(fault.Calls(os::FsOp::kLock), 1);
  EXPECT_EQ(fault.Calls(os::FsOp::kUnlock), 1);
  // Another program can take the byte now.
  const std::string memo = memo_;
  ChildProcess probe([memo](ChildChannel&) {
    os::FileHandle h = os::kNoFile;
    if (os::PosixFs().Open(memo, os::kModeShared, &h) != 0) return 1;
    return os::PosixFs().LockRange(h, 10, 1, true) == 0 ? 0 : 2;
  });
  EXPECT_EQ(probe.Wait(), 0);

  Eng().Fs = &os::PosixFs();
  ASSERT_TRUE(CloseArea());
  ASSERT_TRUE(USE(table_ + " EXCLUSIVE"));
  os::FaultFileSystem counting(os::PosixFs());
  Eng().Fs = &counting;
  ASSERT_EQ(WriteMemoText("x5678"), 2);
  EXPECT_EQ(counting.Calls(os::FsOp::kLock), 0);
}

TEST_F(MemoFileTest, AFailedAppendReleasesTheLockAndLeavesTheRestOfTheFile) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, DbtBytes({MemoOf({"kept"})})));
  const std::string before = MemoBytes();
  os::FaultFileSystem fault(os::PosixFs());
  Eng().Fs = &fault;
  fault.Inject(os::FsOp::kWrite, 2, 29);  // the padding goes, the memo fails
  EXPECT_EQ(WriteMemoText("lost"), 0);
  EXPECT_EQ(Eng().ErrCode, 29);
  EXPECT_FALSE(CurrentMemoDesc()->MemoLocked);
  EXPECT_EQ(fault.Calls(os::FsOp::kUnlock), 1);
  EXPECT_EQ(MemoBytes().substr(0, before.size()), before);
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"kept", ""}));
}

TEST_F(MemoFileTest, CopyMemoCopiesWholePiecesFromAnotherAreasMemoFile) {
  const std::string long_memo = std::string(600, 'L') + "\r\n\x1A" + "tail";
  std::string src = DbtBytes({long_memo});
  src.resize(1536, 'z');  // bytes after the end byte up to the end of its piece
  ASSERT_TRUE(OpenTable("src.dbf", {{"A", {1}}}, src));
  const std::string src_table = table_;
  ASSERT_TRUE(Select(2));
  ASSERT_TRUE(OpenTable("dst.dbf", {{"B", {0}}}, NewMemoFileBytes()));
  EXPECT_EQ(CopyMemo(1, 0), 0);
  EXPECT_EQ(CopyMemo(1, 1), 1);
  EXPECT_EQ(Eng().ErrCode, 0);
  const std::string copied = MemoBytes();
  EXPECT_EQ(copied.substr(512), src.substr(512, 1024));
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'L'), ""}));
  // Another area without memo file.
  EXPECT_EQ(CopyMemo(5, 1), 0);
  EXPECT_EQ(Eng().ErrCode, 1019);
  (void)src_table;
}

TEST_F(MemoFileTest, CopyingAMemoWithoutItsEndByteEndsAtTheSourcesEnd) {
  // The source memo runs to the end of its file without a 0x1A. The copy
  // stops there and gets its end mark, also when the source is the very file
  // the copy is appended to; a memo written after it stays out of it.
  const std::string text(700, 'n');
  struct Case {
    const char* what;
    bool same_file;
  } cases[] = {{"from another area", false}, {"within its own file", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAll();
    ResetEngine();
    StartEngine();
    ShowErrorsOff();
    ASSERT_TRUE(OpenTable(c.same_file ? "own.dbf" : "src.dbf", {{"A", {1}}}, DbtBytes({text})));
    if (!c.same_file) {
      ASSERT_TRUE(Select(2));
      ASSERT_TRUE(OpenTable("dst.dbf", {{"B", {0}}}, NewMemoFileBytes()));
    }
    const std::string before = MemoBytes();
    const int32_t copy = CopyMemo(1, 1);
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    const int32_t want_block = c.same_file ? 3 : 1;  // after 512 + 700 bytes, or over the 0x1A
    EXPECT_EQ(copy, want_block);
    const std::string after = MemoBytes();
    ASSERT_EQ(after.size(), size_t(want_block) * 512 + text.size() + 2);
    EXPECT_EQ(after.substr(size_t(want_block) * 512), text + "\x1A\x1A");
    if (c.same_file) {
      EXPECT_EQ(after.substr(0, before.size()).substr(4), before.substr(4));
    }
    const int32_t next = WriteMemoText("next");
    ASSERT_GT(next, copy);
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadMemoLines(copy, &lines));
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'n')}));
    CloseAll();
  }
}

}  // namespace
}  // namespace kelvane::testing

namespace kelvane::testing {
namespace {

// Four programs append memos to one shared memo file at the same time, in
// tight loops: the lock byte keeps the appends apart, so every memo reads back whole at the
// block its writer got, and no two writers got the same block.
TEST_F(MemoFileTest, ConcurrentAppendsFromSeveralProgramsNeverOverlap) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewMemoFileBytes()));
  const std::string table = table_;
  constexpr int kWriters = 4, kMemosEach = 150;
  std::vector<std::unique_ptr<ChildProcess>> kids;
  auto text = [](int w, int i) {
    // Lengths vary so that memos end at different places in their blocks.
    return "writer " + std::to_string(w) + " memo " + std::to_string(i) + ":" +
           std::string(size_t(i * 37 % 900), char('a' + w));
  };
  for (int w = 0; w < kWriters; ++w) {
    kids.push_back(std::make_unique<ChildProcess>([=](ChildChannel& ch) {
      ResetEngine();
      StartEngine();
      ShowErrorsOff();
      if (!USE(table)) return 1;
      ch.Send("ready");
      if (ch.Receive() != "go") return 2;
      for (int i = 0; i < kMemosEach; ++i) {
        // Under this much contention an append can lose the lock byte on all
        // its tries (1017, nothing written); the caller tries again.
        int32_t b = 0;
        for (int tries = 0; b == 0 && tries < 1000; ++tries) {
          b = WriteMemoText(text(w, i));
          if (b == 0 && Eng().ErrCode != 1017) break;
        }
        if (b == 0) {
          ch.Send("fail " + std::to_string(Eng().ErrCode) + " " + Eng().ErrText);
          return 3;
        }
        ch.Send(std::to_string(b));
      }
      CloseAll();
      return 0;
    }));
  }
  for (auto& k : kids) k->Expect("ready");
  for (auto& k : kids) k->Send("go");
  std::map<int32_t, std::string> got;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kMemosEach; ++i) {
      const std::string line = kids[w]->Receive();
      ASSERT_NE(line.rfind("fail", 0), 0u) << line;
      EXPECT_TRUE(got.emplace(std::stoi(line), text(w, i)).second) << "block " << line << " twice";
    }
    EXPECT_EQ(kids[w]->Wait(), 0);
  }
  for (const auto& [block, want] : got) {
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadMemoLines(block, &lines)) << Eng().ErrText;
    EXPECT_EQ(lines, (std::vector<std::string>{want.substr(0, 255)})) << "block " << block;
  }
  // The header's next free block is the file's size in whole blocks.
  const std::string bytes = MemoBytes();
  EXPECT_EQ(GetLe32(bytes, 0), (bytes.size() + 511) / 512);
}

}  // namespace
}  // namespace kelvane::testing
