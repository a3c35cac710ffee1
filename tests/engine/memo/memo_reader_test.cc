// Reading memos: the line rules, the limits, and bad input that must never
// crash or read past the file.
#include "engine/memo/memo_reader.h"

#include <gtest/gtest.h>

#include "engine/os/fault_file_system.h"
#include "tests/engine/memo/memo_fixture.h"

namespace kelvane::testing {
namespace {

using Lines = std::vector<std::string>;
using MemoReaderTest = MemoTest;

TEST_F(MemoReaderTest, LinesAreReadByTheLineEndRules) {
  struct Case {
    const char* what;
    std::string memo;
    Lines lines;
  } cases[] = {
      {"CR LF lines end with an empty line", MemoOf({"a", "b"}), {"a", "b", ""}},
      {"end byte alone", "\x1A", {""}},
      {"text up to the end byte", "abc\x1A", {"abc"}},
      {"soft return", "a\x8D\nb\x1A", {"a", "b"}},
      {"end byte right after CR is skipped and ends", "a\r\nb\r\x1A", {"a", "b"}},
      {"the byte after CR is skipped even when it is text", "a\rb\r\x1A", {"a", ""}},
      {"any byte after CR is skipped", "a\rXb\x1A", {"a", "b"}},
      {"zero bytes are characters", std::string("a\0b\x1A", 4), {std::string("a\0b", 3)}},
      {"long line keeps 255", std::string(300, 'x') + "\r\n\x1A", {std::string(255, 'x'), ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A second memo behind it, so that block 1 lies inside the file.
    ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({c.memo, "\x1A"}))) << Eng().ErrText;
    Lines lines;
    EXPECT_TRUE(ReadMemoLines(1, &lines)) << Eng().ErrText;
    EXPECT_EQ(lines, c.lines);
    ASSERT_TRUE(CloseArea());
  }
}

TEST_F(MemoReaderTest, ALineEndAtTheLastByteOfABlockSkipsTheFirstByteOfTheNext) {
  // CR at offset 511 of block 1; the byte at 512 of it (offset 1024) is
  // skipped whatever it is.
  std::string memo = std::string(511, 'p') + "\r" + "Xnext\r\n\x1A";
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({memo})));
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  EXPECT_EQ(lines, (Lines{std::string(255, 'p'), "next", ""}));
  EXPECT_EQ(MemoState().BlocksLastRead, 2u);
  // The same with the end byte there: the memo ends with no further line.
  memo = std::string(511, 'p') + "\r" + "\x1A" + "garbage";
  ASSERT_TRUE(CloseArea());
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({memo})));
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  EXPECT_EQ(lines, (Lines{std::string(255, 'p')}));
}

TEST_F(MemoReaderTest, MoreThan1024LinesKeepTheFirst1024AndReadOnToTheEnd) {
  Lines many;
  for (int i = 1; i <= 1030; ++i) many.push_back(std::to_string(i));
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({MemoOf(many), MemoOf({"next"})})));
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  ASSERT_EQ(lines.size(), 1024u);
  EXPECT_EQ(lines.front(), "1");
  EXPECT_EQ(lines.back(), "1024");
  EXPECT_EQ(MemoState().LineCount, 1024);
  // Reading went on to the memo's end byte, not into the next memo.
  const uint64_t memo_bytes = MemoOf(many).size();
  EXPECT_EQ(MemoState().BlocksLastRead, (memo_bytes + 511) / 512);
}

TEST_F(MemoReaderTest, ALimitKeepsThatManyLines) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({MemoOf({"a", "b", "c"})})));
  ASSERT_TRUE(EnsureLineCache());
  ASSERT_TRUE(GetMemo(1, 2));
  EXPECT_EQ(MemoState().LineCount, 2);
  EXPECT_EQ(*(*MemoState().LineCache)[1], "b");
  EXPECT_FALSE((*MemoState().LineCache)[2].has_value());
}

TEST_F(MemoReaderTest, BlockZeroHasNoLines) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {0}}}, DbtBytes({MemoOf({"a"})})));
  Lines lines{"stale"};
  EXPECT_TRUE(ReadMemoLines(0, &lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(MemoState().LineCount, 1);
  EXPECT_EQ(ReadMemoValue(0, 255), "");
  EXPECT_EQ(Eng().ErrCode, 0);
}

TEST_F(MemoReaderTest, BlocksOutsideTheFileAre1003WithTheRecordNumber) {
  struct Case {
    const char* what;
    std::string dbt;
    int32_t block;
  } cases[] = {
      {"new file: block 1 is outside", DbtBytes({}), 1},
      {"beyond the end", DbtBytes({MemoOf({"a"})}), 7},
      {"far beyond", DbtBytes({MemoOf({"a"})}), 0x7FFFFFFF},
      {"negative", DbtBytes({MemoOf({"a"})}), -3},
      {"file cut to nothing", std::string(), 1},
      {"file cut inside the header", std::string(200, '\0'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, c.dbt));
    Lines lines;
    EXPECT_FALSE(ReadMemoLines(c.block, &lines));
    EXPECT_EQ(Eng().ErrCode, 1003);
    EXPECT_EQ(Eng().ErrText, memo_ + " Record # 1 [GetMemo]");
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(CloseArea());
  }
}

TEST_F(MemoReaderTest, AMemoWithoutItsEndByteIsReadToTheEndOfTheFileAndNoFurther) {
  // The last memo of a cut-short file has no end byte.
  std::string dbt = DbtBytes({MemoOf({"one"}), std::string("two\r\nthr")});
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {2}}}, dbt));
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(2, &lines));
  EXPECT_EQ(lines, (Lines{"two", "thr"}));
  // Read pieces: one with data, one of 0 bytes at the end of the file.
  EXPECT_EQ(MemoState().BlocksLastRead, 2u);
  // A memo without end byte runs on into the next memo, the way the format
  // reads it, and stops at that memo's end.
  dbt = DbtBytes({std::string("a\r\n"), MemoOf({"b"})});
  ASSERT_TRUE(CloseArea());
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, dbt));
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1].size(), 255u);  // 509 zero bytes of padding, then "b"
  EXPECT_EQ(lines[2], "");
}

TEST_F(MemoReaderTest, AReadFailureIsReportedWithTheMemoName) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({MemoOf({"a"})})));
  os::FaultFileSystem fault(os::PosixFs());
  Eng().Fs = &fault;
  fault.Inject(os::FsOp::kRead, 1, 30);
  Lines lines;
  EXPECT_FALSE(ReadMemoLines(1, &lines));
  EXPECT_EQ(Eng().ErrCode, 30);
  EXPECT_EQ(Eng().ErrText, memo_);
}

TEST_F(MemoReaderTest, TheReadBlocksCountIsAddedAtEveryAppendUntilTheNextRead) {
  std::string big = MemoOf({std::string(200, 'a'), std::string(200, 'b'), std::string(200, 'c')});
  ASSERT_TRUE(OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({big})));
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  ASSERT_EQ(MemoState().BlocksLastRead, 2u);
  ASSERT_NE(WriteMemoText("x123"), 0);
  EXPECT_EQ(GetLe32(MemoBytes(), 32), 2u);
  ASSERT_NE(WriteMemoText("y123"), 0);
  EXPECT_EQ(GetLe32(MemoBytes(), 32), 4u);
}

TEST_F(MemoReaderTest, AMemoValueIsItsTextWithoutLineBreaksCutTo255) {
  const std::string l1(100, '1'), l2(100, '2'), l3(100, '3');
  ASSERT_TRUE(
      OpenTable("t.dbf", {{"A", {1}}}, DbtBytes({MemoOf({l1, l2, l3}), MemoOf({"a", "b"})})));
  EXPECT_EQ(ReadMemoValue(1, 255), (l1 + l2 + l3).substr(0, 255));
  EXPECT_EQ(ReadMemoValue(2, 255), "ab");
  char out[256];
  ASSERT_NE(Eng().Hooks.memo.ReadMemoValue, nullptr);
  EXPECT_EQ(Eng().Hooks.memo.ReadMemoValue(2, out, sizeof out), 2u);
  EXPECT_STREQ(out, "ab");
}

}  // namespace
}  // namespace kelvane::testing
