// Index files as other programs write them, built here by hand from the
// layout: any byte 9, fewer keys per node than Kelvane's own builds, entries
// not rounded to 4 bytes. They open, read and stay sound while Kelvane
// maintains them with their own keys per node; what is unsafe to follow is
// still refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/index/index_search.h"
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
using testing::WriteFileBytes;
using namespace testing::ndx_blocks;

constexpr int kKeyLen = 6;

// Seven calls A1..G1 in records 7..1 (reverse), indexed three to a node:
// leaves 1..3, root 4.
class ForeignNdxTest : public IndexTest {
 protected:
  void OpenCalls() {
    Dbf3 t;
    t.fields = {{"CALL", 'C', kKeyLen}, {"N", 'N', 4}};
    for (int i = 0; i < 7; ++i) {
      t.records.push_back(
          Record({Pad(std::string(1, char('G' - i)) + "1", kKeyLen), "   " + std::to_string(i)}));
    }
    Open(t);
  }
  static std::string Key(char c) { return Pad(std::string(1, c) + "1", kKeyLen); }
  static uint32_t RecOf(char c) { return static_cast<uint32_t>('G' - c + 1); }

  // The tree by hand; `type_byte` for byte 9, `entry` the entry size.
  static std::string CallIndex(char type_byte, int entry, int max_keys = 3) {
    std::vector<E> l1, l2, l3;
    for (char c : {'A', 'B', 'C'}) l1.push_back({0, RecOf(c), Key(c)});
    for (char c : {'D', 'E', 'F'}) l2.push_back({0, RecOf(c), Key(c)});
    l3.push_back({0, RecOf('G'), Key('G')});
    std::string f = Anchor(4, 5, type_byte, kKeyLen, max_keys, 0, entry, false, "CALL", 7, "T.DBF");
    f += NodeBlock(l1, entry) + NodeBlock(l2, entry) + NodeBlock(l3, entry);
    f += NodeBlock({{1, 0, Key('C')}, {2, 0, Key('F')}}, entry, 3);
    return f;
  }

  std::vector<std::string> CallsInOrder() {
    std::vector<std::string> calls;
    GoTop();
    for (int guard = 0; !dEOF() && guard < 100; ++guard) {
      calls.push_back(CurrentWorkArea()->Dbf.RecBuf.size() > 2
                          ? std::string(CurrentWorkArea()->Dbf.RecBuf.begin() + 1,
                                        CurrentWorkArea()->Dbf.RecBuf.begin() + 3)
                          : "");
      if (!SKIP(1)) break;
    }
    return calls;
  }
};

TEST_F(ForeignNdxTest, AnyByte9AndFewerKeysPerNodeOpenAndRead) {
  const struct {
    char type_byte;
    int entry;
  } cases[] = {{'C', 16}, {'\0', 16}, {'X', 16}, {' ', 14}};  // 14: 8 + key length, not rounded
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("byte 9 = ") + std::to_string(int(c.type_byte)) + ", entry " +
                 std::to_string(c.entry));
    OpenCalls();
    WriteFileBytes(File("c.ndx"), CallIndex(c.type_byte, c.entry));
    Set_Index_To(File("c.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    EXPECT_EQ(CallsInOrder(), (std::vector<std::string>{"A1", "B1", "C1", "D1", "E1", "F1", "G1"}));
    Find("E1");
    EXPECT_TRUE(FoundFlag());
    EXPECT_EQ(RecNo(), 3);
    ExpectSound();
    CloseAll();
  }
}

TEST_F(ForeignNdxTest, MaintainingKeepsTheFilesKeysPerNodeAndByte9) {
  OpenCalls();
  WriteFileBytes(File("c.ndx"), CallIndex('\0', 14));
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  for (const char* call : {"AA1   ", "C2    ", "C3    ", "F0    ", "Z9    ", "B0    "}) {
    AppendRaw(std::string(call) + "   9");
  }
  ReplaceRaw(1, "A0       8");  // G1 moves to the front
  ExpectSound();
  CloseAll();
  const std::string f = ReadFileBytes(File("c.ndx"));
  EXPECT_EQ(f[9], '\0') << "byte 9 as the other program wrote it";
  EXPECT_EQ(uint8_t(f[14]), 3) << "keys per node kept";
  EXPECT_EQ(uint8_t(f[18]), 14) << "entry size kept";
  for (size_t node = 1; node < f.size() / 512; ++node) {
    EXPECT_LE(uint8_t(f[node * 512]), 3) << "node " << node;
  }
}

// The smallest nodes another program may choose still split and stay
// sound: an empty index with one, two or three keys per node takes 40 keys
// in mixed order, and some of them change.
TEST_F(ForeignNdxTest, OneOrTwoKeysPerNodeSplitAndStaySound) {
  for (int max_keys : {1, 2, 3}) {
    SCOPED_TRACE("keys per node " + std::to_string(max_keys));
    Dbf3 t;
    t.fields = {{"CALL", 'C', kKeyLen}, {"N", 'N', 4}};
    Open(t);
    WriteFileBytes(File("c.ndx"),
                   Anchor(1, 2, '\0', kKeyLen, max_keys, 0, 16, false, "CALL", 0, "T.DBF") +
                       NodeBlock({}, 16));
    Set_Index_To(File("c.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    std::vector<std::string> calls;
    for (int i = 0; i < 40; ++i) {
      const std::string call = "K" + std::to_string((i * 17) % 40 + 10);
      calls.push_back(call);
      AppendRaw(Pad(call, kKeyLen) + "   1");
    }
    for (int n = 2; n <= 40; n += 3) {  // keys change: out of one place, into another
      calls[n - 1] = "J" + std::to_string(n);
      ReplaceRaw(n, Pad(calls[n - 1], kKeyLen) + "   2");
    }
    ExpectSound();
    Find("J17");  // record 17 is among those changed
    EXPECT_TRUE(FoundFlag());
    EXPECT_EQ(RecNo(), 17);
    std::vector<int32_t> order = WalkForward();
    ASSERT_EQ(order.size(), 40u);
    for (size_t i = 1; i < order.size(); ++i) {
      EXPECT_LT(calls[order[i - 1] - 1], calls[order[i] - 1]);
    }
    CloseAll();
    const std::string f = ReadFileBytes(File("c.ndx"));
    EXPECT_EQ(uint8_t(f[14]), max_keys);
    for (size_t node = 1; node < f.size() / 512; ++node) {
      EXPECT_LE(uint8_t(f[node * 512]), max_keys) << "node " << node;
    }
  }
}

// Keys moved away one after another empty leaves and then the inner nodes
// above them, at every level: after each move every leaf is at one depth
// and the tree sound, with two to four keys per node (other programs'
// choices) as with Kelvane's own 31.
TEST_F(ForeignNdxTest, KeysMovedAwayLeaveEveryLeafAtOneDepthWhateverTheKeysPerNode) {
  for (int max_keys : {2, 3, 4, 31}) {
    SCOPED_TRACE("keys per node " + std::to_string(max_keys));
    Dbf3 t;
    t.fields = {{"CALL", 'C', kKeyLen}};
    Open(t);
    WriteFileBytes(
        File("c.ndx"),
        Anchor(1, 2, 'C', kKeyLen, max_keys, 0, 16, false, "CALL", 0, "T.DBF") + NodeBlock({}, 16));
    Set_Index_To(File("c.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    std::vector<std::string> calls;
    for (int r = 1; r <= 90; ++r) {
      calls.push_back("K" + std::to_string(100 + r));
      AppendRaw(Pad(calls.back(), kKeyLen));
    }
    // The lowest keys to the top, the highest to the bottom, then a run
    // from the middle out to both ends.
    std::vector<std::pair<int, std::string>> moves;
    for (int r = 1; r <= 40; ++r) moves.emplace_back(r, "Z" + std::to_string(100 + r));
    for (int r = 90; r >= 60; --r) moves.emplace_back(r, "A" + std::to_string(100 + r));
    for (int r = 41; r < 60; ++r) moves.emplace_back(r, (r % 2 ? "B" : "Y") + std::to_string(r));
    for (const auto& [r, call] : moves) {
      calls[r - 1] = call;
      ReplaceRaw(r, Pad(call, kKeyLen));
      IndexCheckReport c = CheckIndex();
      ASSERT_TRUE(c.ok) << "after record " << r << " became " << call << ": " << c.faults[0];
    }
    std::vector<int32_t> order = WalkForward();
    ASSERT_EQ(order.size(), 90u);
    for (size_t i = 1; i < order.size(); ++i) {
      EXPECT_LT(calls[order[i - 1] - 1], calls[order[i] - 1]);
    }
    CloseAll();
  }
}

TEST_F(ForeignNdxTest, TheKeyTypeIsTheExpressionsWhateverByte9Says) {
  Dbf3 t;
  t.fields = {{"N", 'N', 4}};
  for (int v : {30, 10, 20}) t.records.push_back(Record({testing::NumText(v, 4)}));
  Open(t);
  std::vector<E> leaf = {{0, 2, Dbl(10)}, {0, 3, Dbl(20)}, {0, 1, Dbl(30)}};
  WriteFileBytes(File("n.ndx"),
                 Anchor(1, 2, 'C', 8, 5, 0, 16, false, "N", 3, "T.DBF") + NodeBlock(leaf, 16));
  Set_Index_To(File("n.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{2, 3, 1}));
  AppendRaw("  15");
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{2, 4, 3, 1}));
  ExpectSound();
}

TEST_F(ForeignNdxTest, WhatIsUnsafeToFollowIsStillRefused) {
  const struct {
    const char* what;
    void (*damage)(std::string&);
  } cases[] = {
      {"no key per node", [](std::string& b) { PutLe(b, 14, 0, 2); }},
      {"more keys per node than fit",
       [](std::string& b) { PutLe(b, 14, 37, 2); }},  // 504 / 14 = 36
      {"entry smaller than its key", [](std::string& b) { PutLe(b, 18, 13, 2); }},
      {"entry larger than a node", [](std::string& b) { PutLe(b, 18, 505, 2); }},
      {"key longer than 100", [](std::string& b) { PutLe(b, 12, 101, 2); }},
      {"root outside the file", [](std::string& b) { PutLe(b, 0, 5, 4); }},
      {"next free block below 2", [](std::string& b) { PutLe(b, 4, 1, 4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenCalls();
    std::string f = CallIndex('C', 14);
    c.damage(f);
    WriteFileBytes(File("c.ndx"), f);
    Set_Index_To(File("c.ndx"));
    EXPECT_EQ(Eng().ErrCode, 222) << Eng().ErrText;
    CloseAll();
  }
  // A numeric expression over keys that are not 8 bytes long.
  OpenCalls();
  std::string f = CallIndex('N', 16);
  std::memset(&f[24], 0, 100);
  Text(f, 24, "N");
  WriteFileBytes(File("c.ndx"), f);
  Set_Index_To(File("c.ndx"));
  EXPECT_EQ(Eng().ErrCode, 222) << Eng().ErrText;
}

}  // namespace
}  // namespace kelvane
