// The bytes of built index files, compared with blocks written out here by
// hand from the file layout: anchor fields, node counts, entries, the
// record count and its complement, the normalised key expression.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/index/index_build.h"
#include "tests/engine/index/index_fixture.h"
#include "tests/engine/index/ndx_blocks.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::IndexTest;
using testing::Pad;
using testing::PutLe;
using testing::ReadFileBytes;
using testing::Record;
using namespace testing::ndx_blocks;

// Where two byte strings first differ, for readable failures.
std::string FirstDiff(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      return "first difference at byte " + std::to_string(i) + " (block " +
             std::to_string(i / 512) + ", offset " + std::to_string(i % 512) + ")";
    }
  }
  return a.size() == b.size()
             ? "equal"
             : "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

class NdxLayoutTest : public IndexTest {};

TEST_F(NdxLayoutTest, CharacterKeyOneLeaf) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 4}, {"NAME", 'C', 3}};
  t.records = {Record({"BB  ", "bob"}), Record({"AA  ", "ann"}), Record({"CC  ", "cid"})};
  Open(t, "club.dbf");
  MakeIndex("call", File("call"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  // Key length 4: entry 8 + 4 = 12 bytes, 504 div 12 = 42 keys per node.
  std::string want = Anchor(1, 2, 'C', 4, 42, 0, 12, false, "CALL", 3, "club.dbf") +
                     NodeBlock({{0, 2, "AA  "}, {0, 1, "BB  "}, {0, 3, "CC  "}}, 12);
  std::string got = ReadFileBytes(File("call.ndx"));
  EXPECT_EQ(got, want) << FirstDiff(got, want);
}

TEST_F(NdxLayoutTest, TwoLevelsAfterOneNodeFull) {
  // 26 records, key length 10: entry 20 bytes (18 raised to 20), 25 keys per
  // node. Leaf 1 holds the first 25 keys, leaf 2 the last, the root (3) one
  // key (the 25th) and a rightmost pointer to block 2.
  Dbf3 t;
  t.fields = {{"CALL", 'C', 10}};
  std::vector<std::string> keys;
  for (int i = 0; i < 26; ++i) {
    std::string k = "K" + std::string(1, char('a' + (i * 7) % 26));
    keys.push_back(Pad(k, 10));
    t.records.push_back(Record({keys.back()}));
  }
  Open(t, "LOG.DBF");
  MakeIndex(" upper( call ) ", File("LOG"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  std::vector<std::pair<std::string, uint32_t>> sorted;
  for (int i = 0; i < 26; ++i) {
    std::string up = keys[i];
    for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    sorted.emplace_back(up, i + 1);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<E> leaf1;
  for (int i = 0; i < 25; ++i) leaf1.push_back({0, sorted[i].second, sorted[i].first});
  std::string want = Anchor(3, 4, 'C', 10, 25, 0, 20, false, "UPPER(CALL)", 26, "LOG.DBF") +
                     NodeBlock(leaf1, 20) +
                     NodeBlock({{0, sorted[25].second, sorted[25].first}}, 20) +
                     NodeBlock({{1, 0, sorted[24].first}}, 20, 2);
  std::string got = ReadFileBytes(File("LOG.NDX"));
  EXPECT_EQ(got, want) << FirstDiff(got, want);
}

TEST_F(NdxLayoutTest, DateAndNumberKeysAreDoubles) {
  Dbf3 t;
  t.fields = {{"WHEN", 'D', 8}, {"QSO", 'N', 5, 1}};
  t.records = {Record({"20240517", " 12.5"}), Record({"        ", " -3.0"}),
               Record({"20000101", "  0.0"})};
  Open(t);
  MakeIndex("WHEN", File("when.ndx") + " UNIQUE");
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  // Day numbers: 1 January 2000 is 2451545, 17 May 2024 is 2460448, a blank
  // date 0. Entry 16 bytes, 31 keys per node.
  std::string want = Anchor(1, 2, 'D', 8, 31, 1, 16, true, "WHEN", 3, "t.dbf") +
                     NodeBlock({{0, 2, Dbl(0)}, {0, 3, Dbl(2451545)}, {0, 1, Dbl(2460448)}}, 16);
  std::string got = ReadFileBytes(File("when.ndx"));
  EXPECT_EQ(got, want) << FirstDiff(got, want);

  MakeIndex("qso", File("qso.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  want = Anchor(1, 2, 'N', 8, 31, 1, 16, false, "QSO", 3, "t.dbf") +
         NodeBlock({{0, 2, Dbl(-3)}, {0, 3, Dbl(0)}, {0, 1, Dbl(12.5)}}, 16);
  got = ReadFileBytes(File("qso.ndx"));
  EXPECT_EQ(got, want) << FirstDiff(got, want);
}

TEST_F(NdxLayoutTest, EmptyTableGivesAnchorAndOneEmptyLeaf) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}};
  Open(t);
  MakeIndex("CALL+'x'", File("e.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  std::string want = Anchor(1, 2, 'C', 7, 504 / 16, 0, 16, false, "CALL+\"x\"", 0, "t.dbf") +
                     std::string(512, '\0');
  std::string got = ReadFileBytes(File("e.ndx"));
  EXPECT_EQ(got, want) << FirstDiff(got, want);
}

TEST_F(NdxLayoutTest, TwentySixthInsertionSplitsTheRootLeaf) {
  // 25 keys fill the single root leaf; the 26th insertion splits it into
  // new blocks, leaving block 1 as it was until the anchor names the new
  // root: block 2 takes the upper 12 and the new key, which belongs at the
  // end, block 3 the lower 13; the new root (block 4) holds the 13th key.
  Dbf3 t;
  t.fields = {{"CALL", 'C', 10}};
  std::vector<E> all;
  for (int i = 0; i < 25; ++i) {
    std::string k = Pad("A" + std::to_string(10 + i), 10);
    t.records.push_back(Record({k}));
    all.push_back({0, uint32_t(i + 1), k});
  }
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  AppendRaw(Pad("A99", 10));
  all.push_back({0, 26, Pad("A99", 10)});
  CloseAll();
  std::vector<E> before(all.begin(), all.begin() + 25);
  std::vector<E> low(all.begin(), all.begin() + 13), high(all.begin() + 13, all.end());
  std::string want = Anchor(4, 5, 'C', 10, 25, 0, 20, false, "CALL", 26, "t.dbf") +
                     NodeBlock(before, 20) + NodeBlock(high, 20) + NodeBlock(low, 20) +
                     NodeBlock({{3, 0, all[12].key}}, 20, 2);
  std::string got = ReadFileBytes(File("c.ndx"));
  EXPECT_EQ(got, want) << FirstDiff(got, want);
}

TEST_F(NdxLayoutTest, KeyLengthsGiveEntrySizesAndNodeMaxima) {
  struct Case {
    int width;
    int entry, max;
  } cases[] = {{1, 12, 42}, {4, 12, 42}, {5, 16, 31}, {10, 20, 25}, {100, 108, 4}};
  for (const Case& c : cases) {
    Dbf3 t;
    t.fields = {{"F", 'C', static_cast<uint8_t>(c.width)}};
    t.records = {Record({std::string(c.width, 'x')})};
    Open(t);
    MakeIndex("F", File("k.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    std::string b = ReadFileBytes(File("k.ndx"));
    EXPECT_EQ(uint8_t(b[12]), c.width) << c.width;
    EXPECT_EQ(uint8_t(b[18]), c.entry) << c.width;
    EXPECT_EQ(uint8_t(b[14]), c.max) << c.width;
    CloseAll();
  }
}

}  // namespace
}  // namespace kelvane
