// The memo stream: lines written and read through it, what it stores at
// close, its result codes and the limits.
#include "engine/memo/memo_stream.h"

#include <gtest/gtest.h>

#include "engine/memo/memo_reader.h"
#include "engine/os/fault_file_system.h"
#include "tests/engine/memo/memo_fixture.h"

namespace kelvane::testing {
namespace {

using Lines = std::vector<std::string>;
using MemoStreamTest = MemoTest;

std::string NewDbt() {
  return DbtBytes({});
}

Lines ReadAll(int32_t& block) {
  MemoStream s;
  AssignMemo(s, block);
  Lines out;
  EXPECT_TRUE(s.Reset());
  std::string line;
  while (!s.Eof()) {
    EXPECT_TRUE(s.ReadLine(&line));
    out.push_back(line);
  }
  EXPECT_FALSE(s.ReadLine(&line));
  s.Close();
  EXPECT_EQ(s.IoResult(), 0);
  return out;
}

TEST_F(MemoStreamTest, LinesWrittenAreStoredAsCrLfLinesAndReadBackWithAnEmptyLast) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewDbt()));
  int32_t block = 77;
  MemoStream s;
  AssignMemo(s, block);
  ASSERT_TRUE(s.Rewrite());
  EXPECT_EQ(block, 0);
  s.Write("a");
  s.WriteLineEnd();
  s.Write("b");
  s.Close();
  EXPECT_EQ(s.IoResult(), 0);
  EXPECT_EQ(block, 1);
  // Every memo written ends with the end mark 0x1A 0x1A.
  EXPECT_EQ(MemoBytes().substr(512), std::string("a\r\nb\r\n\x1A\x1A"));
  EXPECT_EQ(ReadAll(block), (Lines{"a", "b", ""}));

  // Writing those three lines again, with line ends only between them,
  // stores the same bytes.
  int32_t again = 0;
  AssignMemo(s, again);
  ASSERT_TRUE(s.Rewrite());
  s.WriteLine("a");
  s.WriteLine("b");
  s.Write("");
  s.Close();
  EXPECT_EQ(again, 2);
  EXPECT_EQ(MemoBytes().substr(1024), std::string("a\r\nb\r\n\x1A\x1A"));
}

TEST_F(MemoStreamTest, WhatIsStoredAtCloseForSmallWrites) {
  struct Case {
    const char* what;
    Lines writes;  // "\n" stands for a line end
    int io;        // result after close
    bool stored;
  } cases[] = {
      {"nothing written", {}, 0, false},
      {"only a line end", {"\n"}, 101, false},
      {"two characters", {"ab"}, 101, false},
      {"three characters", {"abc"}, 0, true},
      {"one character and a line end", {"a", "\n"}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewDbt()));
    int32_t block = 5;
    MemoStream s;
    AssignMemo(s, block);
    ASSERT_TRUE(s.Rewrite());
    for (const std::string& w : c.writes) {
      if (w == "\n") {
        s.WriteLineEnd();
      } else {
        s.Write(w);
      }
    }
    s.Close();
    EXPECT_EQ(s.IoResult(), c.io);
    EXPECT_EQ(block, c.stored ? 1 : 0);
    EXPECT_EQ(MemoBytes().size() > 513, c.stored);
    EXPECT_EQ(Eng().ErrCode, 0);
    ASSERT_TRUE(CloseArea());
  }
}

TEST_F(MemoStreamTest, LinesAreCutTo255WhenStoredAndTo253WhenReadThroughTheStream) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewDbt()));
  int32_t block = 0;
  MemoStream s;
  AssignMemo(s, block);
  ASSERT_TRUE(s.Rewrite());
  s.Write(std::string(300, 'x'));  // goes out in chunks of 255
  s.Write("\r\n");                 // a chunk with CR completes the line
  s.Write("mid\rdle");             // CR inside a chunk: removed, line completed
  s.WriteLineEnd();
  s.Close();
  ASSERT_EQ(s.IoResult(), 0);
  Lines stored;
  ASSERT_TRUE(ReadMemoLines(block, &stored));
  EXPECT_EQ(stored, (Lines{std::string(255, 'x'), "middle", "", ""}));
  EXPECT_EQ(ReadAll(block), (Lines{std::string(253, 'x'), "middle", "", ""}));
}

TEST_F(MemoStreamTest, The1025thLineIsRefusedWith101) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewDbt()));
  int32_t block = 0;
  MemoStream s;
  AssignMemo(s, block);
  ASSERT_TRUE(s.Rewrite());
  for (int i = 1; i <= 1024; ++i) s.WriteLine(std::to_string(i));
  EXPECT_EQ(s.IoResult(), 0);
  s.WriteLine("1025");
  EXPECT_EQ(s.IoResult(), 101);
  s.Close();
  EXPECT_EQ(s.IoResult(), 0);
  Lines stored;
  ASSERT_TRUE(ReadMemoLines(block, &stored));
  ASSERT_EQ(stored.size(), 1024u);  // the 1024 lines; the empty last one is dropped
  EXPECT_EQ(stored.back(), "1024");
}

TEST_F(MemoStreamTest, AppendingWritesOldAndNewLinesAsANewMemoAndLeavesTheOld) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({MemoOf({"old"})})));
  const std::string before = MemoBytes();
  int32_t block = 1;
  MemoStream s;
  AssignMemo(s, block);
  ASSERT_TRUE(s.Append());
  s.Write("new");
  s.Close();
  ASSERT_EQ(s.IoResult(), 0);
  EXPECT_EQ(block, 2);
  const std::string after = MemoBytes();
  EXPECT_EQ(after.substr(512, before.size() - 512), before.substr(512));  // old copy stays
  EXPECT_EQ(GetLe32(after, 32), 1u);  // the block read before the append
  EXPECT_EQ(after.substr(1024), std::string("old\r\n\r\nnew\r\n\x1A\x1A"));

  // Appending to no memo starts at the first line.
  int32_t none = 0;
  AssignMemo(s, none);
  ASSERT_TRUE(s.Append());
  s.Write("fresh");
  s.Close();
  EXPECT_EQ(none, 3);
  Lines stored;
  ASSERT_TRUE(ReadMemoLines(none, &stored));
  EXPECT_EQ(stored, (Lines{"fresh", ""}));
}

TEST_F(MemoStreamTest, TheStreamWorksInItsOwnAreaAndRestoresTheCurrentOne) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({MemoOf({"one", "two"})})));
  int32_t block = 1;
  MemoStream s;
  AssignMemo(s, block);  // bound to area 1
  ASSERT_TRUE(Select(3));
  ASSERT_TRUE(s.Reset());
  EXPECT_EQ(Eng().CurrentArea, 3);
  std::string line;
  ASSERT_TRUE(s.ReadLine(&line));
  EXPECT_EQ(line, "one");
  EXPECT_EQ(Eng().CurrentArea, 3);
  s.Close();
  EXPECT_EQ(Eng().CurrentArea, 3);
  EXPECT_EQ(MemoState().LineCache, nullptr);  // released at close
}

TEST_F(MemoStreamTest, MisuseAndFailuresGiveTheStreamCodes) {
  // Unbound: AssignMemo refused without a memo file.
  int32_t block = 0;
  MemoStream unbound;
  AssignMemo(unbound, block);
  EXPECT_EQ(Eng().ErrCode, 215);
  EXPECT_FALSE(unbound.Bound());
  EXPECT_FALSE(unbound.Reset());
  EXPECT_EQ(unbound.IoResult(), 103);

  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {9}}}, DbtBytes({MemoOf({"a"})})));
  MemoStream s;
  block = 9;  // outside the file
  AssignMemo(s, block);
  EXPECT_FALSE(s.Reset());
  EXPECT_EQ(s.IoResult(), 100);
  EXPECT_EQ(Eng().ErrCode, 1003);
  EXPECT_FALSE(s.Open(7));
  EXPECT_EQ(s.IoResult(), 102);

  // A write that fails at close: 101, the variable keeps its value (0).
  block = 1;
  ASSERT_TRUE(s.Rewrite());
  s.WriteLine("some text");
  os::FaultFileSystem fault(os::PosixFs());
  Eng().Fs = &fault;
  fault.Inject(os::FsOp::kWrite, 2, 29);
  s.Close();
  EXPECT_EQ(s.IoResult(), 101);
  EXPECT_EQ(block, 0);
  EXPECT_EQ(Eng().ErrCode, 29);
  EXPECT_FALSE(CurrentMemoDesc()->MemoLocked);
}

TEST_F(MemoStreamTest, WriteMemoLinesJoinsLinesWithLineEndsBetweenThem) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, NewDbt()));
  EXPECT_EQ(WriteMemoLines({"first", "second"}), 1);
  EXPECT_EQ(MemoBytes().substr(512), std::string("first\r\nsecond\r\n\x1A\x1A"));
  EXPECT_EQ(WriteMemoLines({}), 0);
  EXPECT_EQ(Eng().ErrCode, 0);
}

}  // namespace
}  // namespace kelvane::testing
