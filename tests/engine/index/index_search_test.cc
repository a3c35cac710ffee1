// Searching, stepping past the ends, keeping positions in step with the
// record pointer, and managing the open indexes of a work area.
#include "engine/index/index_search.h"

#include <gtest/gtest.h>

#include "engine/expr/expr.h"
#include "engine/expr/soundex.h"
#include "engine/index/index_build.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_tree.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"
#include "engine/os/fault_file_system.h"
#include "tests/engine/index/index_fixture.h"
#include "tests/support/comma_locale.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::IndexTest;
using testing::NumText;
using testing::Pad;
using testing::ReadFileBytes;
using testing::Record;
using testing::WriteFileBytes;

// Tests over a small table with two open indexes: slot 1 orders the records by number and slot 2
// by call sign, so a result can be told apart by the order that produced it.
class IndexSearchTest : public IndexTest {
 protected:
  // Keys 10, 20, 20, 30 in records 1..4, index n.ndx open.
  void OpenNumbers() {
    Dbf3 t;
    t.fields = {{"N", 'N', 3}, {"CALL", 'C', 5}};
    // Records 2 and 3 share key 20, which gives the tests a duplicate to land on. By CALL the
    // records run DL1AB, DL2CD, F5EE, G4XYZ, that is 1, 3, 4, 2. Values are raw field bytes, so
    // each is padded to its field's width.
    t.records = {Record({" 10", "DL1AB"}), Record({" 20", "G4XYZ"}), Record({" 20", "DL2CD"}),
                 Record({" 30", "F5EE "})};
    Open(t);
    MakeIndex("N", File("n.ndx"));
    MakeIndex("CALL", File("c.ndx"));
    // The place in the list gives the slot: n.ndx becomes slot 1, which controls the order at
    // first, and c.ndx slot 2.
    Set_Index_To(File("n.ndx") + " " + File("c.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  }
  // Dereferences slot 1 unchecked, so an index must be open there.
  IndexDesc& N() { return *IxSlot(1); }
  // Builds the 8 raw bytes of a numeric key as the tree stores them, for SeekKey, which takes key
  // bytes where Find takes text.
  std::string Key(double v) {
    std::string k(8, '\0');
    ndx::PutDouble(reinterpret_cast<uint8_t*>(k.data()), v);
    return k;
  }
};

// On a miss the position is the next greater key: 25 falls between 20 and 30 and lands on record
// 4. Past the last key, as with 35, there is no entry, so the record number is 0 and atEnd is set.
// Among equal keys the first one counts, so 20 gives record 2.
TEST_F(IndexSearchTest, SeekKeyLandsOnTheFirstKeyNotBelow) {
  OpenNumbers();
  struct Case {
    double key;
    int32_t rec;
    bool found, at_end;
  } cases[] = {
      {20, 2, true, false}, {25, 4, false, false}, {5, 1, false, false}, {35, 0, false, true}};
  for (const Case& c : cases) {
    SeekKey(N(), Key(c.key));
    EXPECT_EQ(CurrentRecno(N()), c.rec) << c.key;
    EXPECT_EQ(FoundFlag(), c.found) << c.key;
    EXPECT_EQ(N().atEnd, c.at_end) << c.key;
  }
}

TEST_F(IndexSearchTest, SteppingPastTheEndsAndBack) {
  OpenNumbers();
  EXPECT_EQ(FindFirstRec(), 1);
  EXPECT_EQ(FindLastRec(), 4);
  // Stepping past the last entry sets atEnd but still reports record 4, and a further step changes
  // nothing.
  EXPECT_EQ(FindNextRec(), 4);
  EXPECT_TRUE(N().atEnd);
  EXPECT_EQ(FindNextRec(), 4);
  // The first step back from the end returns to the last entry, so record 4 comes once more before
  // record 3.
  EXPECT_EQ(FindPriorRec(), 4);
  EXPECT_FALSE(N().atEnd);
  EXPECT_EQ(FindPriorRec(), 3);
  EXPECT_EQ(FindFirstRec(), 1);
  EXPECT_EQ(FindPriorRec(), 1);
  EXPECT_TRUE(N().atBegin);
  // The beginning works differently: atBegin leaves the position on the first entry, so the next
  // step forward goes straight to record 2.
  EXPECT_EQ(FindNextRec(), 2);
  // Natural order follows record numbers with the indexes open.
  Set_Order_To(0);
  EXPECT_EQ(CurrentOrder(), 0);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 2, 3, 4}));
  Set_Order_To(1);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 2, 3, 4}));
  Set_Order_To(2);
  EXPECT_EQ(CurrentOrder(), 2);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 3, 4, 2}));
  // Choosing the order that is already current is no error and keeps it.
  Set_Order_To(2);
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 3, 4, 2}));
}

TEST_F(IndexSearchTest, EmptyIndexReportsBothEnds) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 5}};
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  EXPECT_EQ(FindFirstRec(), 0);
  EXPECT_TRUE(IxSlot(1)->atBegin);
  EXPECT_TRUE(IxSlot(1)->atEnd);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
  // The first key goes into a tree that had no entries, through the append hook, and the walk must
  // then see it.
  AppendRaw("AB   ");
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1}));
  ExpectSound();
}

TEST_F(IndexSearchTest, SyncIndexFindsTheEntryOfExactlyTheCurrentRecord) {
  OpenNumbers();
  // The new duplicate goes in front of the equal keys already there, so the index order becomes 1,
  // 5, 2, 3, 4. That is why the steps from record 5 lead to 2 and then 3. A sync that matched the
  // key alone could stop at the wrong one of the three.
  AppendRaw(" 20AAAAA");  // a third record with key 20
  GO(3);
  EXPECT_EQ(CurrentRecno(N()), 3);
  GO(5);
  EXPECT_EQ(CurrentRecno(N()), 5);
  SKIP(1);
  EXPECT_EQ(RecNo(), 2);
  SKIP(1);
  EXPECT_EQ(RecNo(), 3);
  // Record number 0 puts every synced index at its end.
  CurrentWorkArea()->Dbf.RecordNo = 0;
  SyncIndex(true);
  EXPECT_TRUE(N().atEnd);
  EXPECT_TRUE(IxSlot(2)->atEnd);
}

TEST_F(IndexSearchTest, FindMatchesPrefixesAndMovesTheTable) {
  OpenNumbers();
  Set_Order_To(2);
  // A search text matches on its leading characters, and the first match in index order wins: DL
  // gives record 1, not 3. A miss puts the table at record 5, one past its four records, even for
  // A, which sorts before every key; Find does not stay on the next greater key as SeekKey does.
  struct Case {
    const char* text;
    bool found;
    int32_t rec;
  } cases[] = {{"DL", true, 1}, {"DL2", true, 3}, {"G4XYZ", true, 2},
               {"F", true, 4},  {"ZZ", false, 5}, {"A", false, 5}};
  for (const Case& c : cases) {
    Find(c.text);
    EXPECT_EQ(FoundFlag(), c.found) << c.text;
    EXPECT_EQ(RecNo(), c.rec) << c.text;
  }
  // The record pointer at the end after a miss; dEOF agrees.
  Find("ZZ");
  EXPECT_TRUE(dEOF());
  // A numeric search text; a text that is not a number seeks 0.
  Set_Order_To(1);
  Find(" 30 ");
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 4);
  Find("abc");
  EXPECT_FALSE(FoundFlag());
  // Find on another slot leaves that index and the record pointer alone.
  GO(2);
  // Find searches the slot that workOrder names. F5 matches record 4 in slot 2, yet the record
  // pointer stays on 2 because slot 1 still controls the order. The value is put back before the
  // checks that follow.
  IxState().workOrder = 2;
  Find("F5");
  IxState().workOrder = 1;
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 2);
  // Errors.
  Set_Order_To(0);
  Find("10");
  EXPECT_EQ(Eng().ErrCode, 254);
  EXPECT_EQ(Eng().ErrText, "Cannot use Find() with index order 0 (natural order) [Find]");
}

// A comma locale (the window's, from the environment) does not change how
// a numeric search text reads.
TEST_F(IndexSearchTest, NumericSearchTextsIgnoreTheLocale) {
  Dbf3 t;
  t.fields = {{"PWR", 'N', 6, 1}};
  t.records = {Record({"   2.0"}), Record({"   1.5"})};
  Open(t);
  MakeIndex("PWR", File("p.ndx"));
  Set_Index_To(File("p.ndx"));
  // The locale changes after the index is built and opened, so the search texts are what is read
  // under it. A reading by the locale would stop at the point in 1.5 and seek 1, and would take
  // 1,5 as the key of record 2.
  testing::CommaLocale comma;
  // Without a comma locale in force the checks below would pass and prove nothing.
  ASSERT_TRUE(comma.active()) << "no comma locale could be had";
  Find("1.5");
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 2);
  Find("1,5");
  EXPECT_FALSE(FoundFlag());
}

TEST_F(IndexSearchTest, DateSearchTextsAreTrimmedAndConverted) {
  Dbf3 t;
  t.fields = {{"WHEN", 'D', 8}};
  t.records = {Record({"20240517"}), Record({"20230101"})};
  Open(t);
  MakeIndex("WHEN", File("w.ndx"));
  Set_Index_To(File("w.ndx"));
  Eng().DateFormat = 0;  // MM/DD/YY
  // The two-digit year 24 has to be read as 2024 for the search to reach the stored 20240517.
  Eng().CenturyBase = 2000;
  Find("  05/17/24 ");
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(KeyText(), "05/17/24");
}

TEST_F(IndexSearchTest, SetOrderAndOpenErrors) {
  OpenNumbers();
  Set_Order_To(17);
  EXPECT_EQ(Eng().ErrCode, 220);
  EXPECT_NE(Eng().ErrText.find("Invalid Index Order Specified: SET_ORDER_TO. (DBF="),
            std::string::npos);
  EXPECT_NE(Eng().ErrText.find("t.dbf) [Set_Order_To(17)]"), std::string::npos) << Eng().ErrText;
  // Slot 3 is a valid number with no index open in it, which gives a different error from 17, a
  // number out of range.
  Set_Order_To(3);
  EXPECT_EQ(Eng().ErrCode, 221);
  // The same file in a second work area.
  Select(2);
  // The second area gets its own copy of the table, so that the index file is the one thing the
  // two areas contend for.
  WriteFileBytes(File("t2.dbf"), ReadFileBytes(File("t.dbf")));
  ASSERT_TRUE(USE(File("t2.dbf"))) << Eng().ErrText;
  Set_Index_To(File("n.ndx"));
  EXPECT_EQ(Eng().ErrCode, 220);
  EXPECT_EQ(Eng().ErrText.rfind("Index file already open: ", 0), 0u) << Eng().ErrText;
  EXPECT_FALSE(HasOpenIndexes());
  CloseArea();
  Select(1);
  // A file of 1000 bytes.
  WriteFileBytes(File("short.ndx"), std::string(1000, '\0'));
  // The failed call also leaves the area without n.ndx and c.ndx, which were open before it, so
  // slot 1 is free for the next open.
  Set_Index_To(File("short.ndx"));
  EXPECT_EQ(Eng().ErrCode, 222);
  EXPECT_FALSE(HasOpenIndexes());
  // An EXPR= text that differs only in blanks and letter case is accepted;
  // another expression is not.
  Set_Index_ToCB(nullptr, File("c.ndx") + " EXPR=\" call \"", 1);
  EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  // n.ndx was built on N, so the expression CALL does not match it.
  Set_Index_ToCB(nullptr, File("n.ndx") + " EXPR=\"CALL\"", 2);
  EXPECT_EQ(Eng().ErrCode, 222);
  EXPECT_NE(Eng().ErrText.find("Expression in SetIndexTo parameter differs"), std::string::npos);
  Set_Index_ToCB(nullptr, File("c.ndx"), 17);
  EXPECT_EQ(Eng().ErrCode, 220);
}

TEST_F(IndexSearchTest, IndexInfoReadsTheAnchor) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}};
  for (int i = 0; i < 26; ++i) t.records.push_back(Record({Pad("C" + std::to_string(i), 6)}));
  Open(t, "vestra.dbf");
  MakeIndex("call", File("call.ndx") + " UNIQUE");
  IndexInfoRec info;
  // The name is given without its extension, and call.ndx is found. The expression comes back in
  // upper case although it was given as call.
  ASSERT_TRUE(IndexInfo(File("call"), &info)) << Eng().ErrText;
  EXPECT_EQ(info.expression, "CALL");
  EXPECT_EQ(info.keyLength, 6);
  EXPECT_EQ(info.type, 'C');
  EXPECT_EQ(info.unique, 1);
  EXPECT_EQ(info.recordCount, 26);
  EXPECT_EQ(info.tableName, "vestra.dbf");
  // A count whose complement does not match is -1.
  std::string b = ReadFileBytes(File("call.ndx"));
  // Flipping one bit is enough to make the count and its complement disagree.
  b[488] ^= 1;
  WriteFileBytes(File("call.ndx"), b);
  EXPECT_EQ(IndexRecordCount(File("call.ndx")), -1);
  EXPECT_FALSE(IndexInfo(File("nothere.ndx"), &info));
  EXPECT_NE(Eng().ErrCode, 0);
}

TEST_F(IndexSearchTest, OpeningCorrectsTheNextFreeBlockToTheFileLength) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}};
  t.records = {Record({"A     "})};
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  std::string b = ReadFileBytes(File("c.ndx"));
  b[4] = 3;                      // the anchor says next free block 3
  // One key takes two blocks of 512 bytes, the anchor and a leaf; 1024 more bytes make four. If
  // the anchor's 3 were kept, the next split would take a block that already lies inside the file.
  b += std::string(1024, '\0');  // but the file holds 4 blocks
  WriteFileBytes(File("c.ndx"), b);
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  // The bytes are read from disk while the index is open, so the correction must have been written
  // at opening and not just held in memory.
  EXPECT_EQ(ReadFileBytes(File("c.ndx"))[4], 4);
  ExpectSound();
}

TEST_F(IndexSearchTest, BuildErrors) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}, {"OK", 'L', 1}};
  t.records = {Record({"A     ", "T"})};
  Open(t);
  MakeIndex("OK", File("l.ndx"));
  EXPECT_EQ(Eng().ErrCode, 254);
  EXPECT_EQ(Eng().ErrText.rfind("Wrong parser return type", 0), 0u) << Eng().ErrText;
  MakeIndex("CALL", "");
  EXPECT_EQ(Eng().ErrCode, 220);
  MakeIndex(std::string(101, 'A'), File("x.ndx"));
  EXPECT_EQ(Eng().ErrCode, 300);
  // Seventeen fields of 6 bytes make a key of 102 bytes, while the expression text itself stays
  // under 101 characters.
  MakeIndex("CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL+CALL",
            File("long.ndx"));
  EXPECT_EQ(Eng().ErrCode, 266);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  MakeIndex("CALL", File("c.ndx"));
  EXPECT_EQ(Eng().ErrCode, 214);
  // A key of the wrong length at append time.
  Set_Index_To("");
  // The key length is fixed when the index is built: record 1 holds A and blanks, which TRIM cuts
  // to 1 byte.
  MakeIndex("TRIM(CALL)", File("t.ndx"));
  Set_Index_To(File("t.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  WorkArea& a = *CurrentWorkArea();
  // Deletion byte, CALL as LONGER, OK as F. The trimmed key has 6 bytes where the index expects 1,
  // so the append must fail; AppendRaw would not do here because it asserts success.
  a.Dbf.RecBuf = {' ', 'L', 'O', 'N', 'G', 'E', 'R', 'F'};
  RecordToImage(a);
  EXPECT_FALSE(Append());
  EXPECT_EQ(Eng().ErrCode, 266);
  EXPECT_NE(Eng().ErrText.find("Expected Length=   1"), std::string::npos) << Eng().ErrText;
}

TEST(KeyTextTest, NormaliseExprModes) {
  // Mode 0 drops blanks and raises letters outside quotes, and turns single quotes that delimit a
  // text into double ones; an apostrophe inside double quotes stays. Mode 1 shrinks a run of
  // blanks to one, drops those around the equals sign and keeps the quotes as they are.
  struct Case {
    const char* in;
    int mode;
    const char* out;
  } cases[] = {
      {" upper( call ) + 'a b' ", 0, "UPPER(CALL)+\"a b\""},
      {"dtos(when)+\"x'y\"", 0, "DTOS(WHEN)+\"x'y\""},
      {"c.ndx   nocache  expr = 'a b'", 1, "C.NDX NOCACHE EXPR='a b'"},
      {"User defined KeyMaker was used to build this index", 0,
       "USERDEFINEDKEYMAKERWASUSEDTOBUILDTHISINDEX"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseExpr(c.in, c.mode), c.out) << c.in;
  // Each byte is inverted, 41 hex to BE and 42 to BD, which reverses the sort order of keys of
  // equal length.
  EXPECT_EQ(ComplementKey("AB"), std::string("\xBE\xBD"));
}

// The KeyMaker below captures nothing and reads its text from here, so this must be set before
// EvalKey runs.
const char* g_maker_text = "";

class SoundexKeyTest : public testing::IndexTest {};

// A SOUNDEX index's key is the SOUNDEX function's code of the KeyMaker's
// text: one routine, so that SEEK and SOUNDEX() agree.
TEST_F(SoundexKeyTest, SoundexKeysAreTheCodesOfTheSoundexFunction) {
  for (const char* name : {"Robert", "Ashcraft", "O'Hara", "Tymczak", "Pfister"}) {
    IndexDesc d;
    d.exprKey = false;
    d.soundex = true;
    d.keyMaker = [] { return std::string(g_maker_text); };
    g_maker_text = name;
    // The name is quoted with double quotes so that the apostrophe in O'Hara does not end the
    // text.
    CompiledExpr* e = AssignExpr("SOUNDEX(\"" + std::string(name) + "\")");
    ASSERT_NE(e, nullptr) << name;
    Evaluate(e);
    EXPECT_EQ(EvalKey(d), std::string(reinterpret_cast<const char*>(e->result))) << name;
    FreeExpr(e);
  }
  // The h separates s and c, so each gives a 2 before the 6 of r. A coding that looks through h
  // would give A261.
  EXPECT_EQ(Soundex("Ashcraft"), "A226");
  EXPECT_EQ(Soundex("O'Hara"), "O600");
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

class NodeCacheTest : public testing::IndexTest {};

std::vector<uint32_t> CacheOrder(const IndexDesc& d) {
  std::vector<uint32_t> out;
  for (const auto& c : d.cache) out.push_back(c.node);
  return out;
}

TEST_F(NodeCacheTest, UsedNodesMoveForwardAndTheLastSlotIsReused) {
  testing::Dbf3 t;
  t.fields = {{"CALL", 'C', 10}};
  // At 25 keys to a node, 300 keys fill 12 leaves, so the node numbers 1 to 9 read below all
  // exist.
  for (int i = 0; i < 300; ++i)
    t.records.push_back(testing::Record({testing::Pad("K" + std::to_string(1000 + i), 10)}));
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  IndexDesc& d = *IxSlot(1);
  ASSERT_EQ(d.cacheSlots, 8u) << "the controlling index of an exclusive table";
  SetNodeCache(d, 4096);
  for (uint32_t n = 1; n <= 8; ++n) ReadNode(d, n);
  EXPECT_EQ(CacheOrder(d), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The cache is full, so node 9 takes the last slot and node 8 is dropped.
  ReadNode(d, 9);
  EXPECT_EQ(CacheOrder(d), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 9}));
  // A hit moves a node one place forward, not to the front: 3 changes places with 2. Nodes used
  // often thus drift away from the last slot, where the replacing happens.
  ReadNode(d, 3);
  EXPECT_EQ(CacheOrder(d), (std::vector<uint32_t>{1, 3, 2, 4, 5, 6, 7, 9}));
  // A cached node is read from memory: with reads failing it still comes.
  os::FaultFileSystem faults(*Eng().Fs);
  os::FileSystem* plain = Eng().Fs;
  Eng().Fs = &faults;
  d.fs = &faults;
  faults.Inject(os::FsOp::kRead, 1, 30, 0, true);
  EXPECT_EQ(ReadNode(d, 3).entries.size(), 25u);
  EXPECT_EQ(faults.Calls(os::FsOp::kRead), 0);
  // The fault layer is a local object, so both pointers go back before it is destroyed; closing
  // the index at tear-down still needs a file system.
  d.fs = plain;
  Eng().Fs = plain;
  // Sizes: at least 2048 bytes (4 nodes), at most 127 nodes; NOCACHE and
  // shared use give none.
  SetNodeCache(d, 1000);
  EXPECT_EQ(d.cacheSlots, 4u);
  SetNodeCache(d, 1 << 20);
  EXPECT_EQ(d.cacheSlots, 127u);
  // This opens slot 1 anew, so the descriptor is fetched again instead of using d.
  Set_Index_ToCB(nullptr, File("c.ndx") + " NOCACHE", 1);
  EXPECT_EQ(IxSlot(1)->cacheSlots, 0u);
}

}  // namespace
}  // namespace kelvane
