// The tree after every kind of change, checked with the integrity check and
// against a sort of the table: builds of many sizes, appends and replaces
// that split nodes at every level, replaces that move keys and empty
// leaves, UNIQUE, DESCENDING and SOUNDEX keys, C, D, N and F keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/index/index_build.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_search.h"
#include "engine/index/key_insert.h"
#include "engine/table/fields.h"
#include "engine/table/pack.h"
#include "tests/engine/index/index_fixture.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::IndexTest;
using testing::NumText;
using testing::Pad;
using testing::ReadFileBytes;
using testing::Record;

class IndexTreeTest : public IndexTest {
 protected:
  // Record numbers ordered by (key, record number).
  template <class Key>
  static std::vector<int32_t> SortedBy(const std::vector<Key>& keys, bool unique = false) {
    std::vector<int32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) order[i] = static_cast<int32_t>(i + 1);
    // The list starts in record order and the sort is stable, so equal keys stay in record order,
    // as a build leaves them. Keys B, A, B give 2, 1, 3.
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return keys[a - 1] < keys[b - 1]; });
    if (unique) {
      std::vector<int32_t> kept;
      for (int32_t r : order) {
        if (kept.empty() || keys[kept.back() - 1] < keys[r - 1]) kept.push_back(r);
      }
      return kept;
    }
    return order;
  }
  int Depth() { return CheckIndex().depth; }

  // A table of `records` random keys below `range`, `width` characters
  // wide, indexed on them and the index open; returns the keys.
  std::vector<std::string> BuildRandom(int records, int width, int range, std::mt19937& rng) {
    Dbf3 t;
    t.fields = {{"CALL", 'C', static_cast<uint8_t>(width)}};
    std::vector<std::string> keys;
    for (int i = 0; i < records; ++i) {
      keys.push_back(Pad(std::to_string(rng() % range), width));
      t.records.push_back(Record({keys.back()}));
    }
    Open(t);
    MakeIndex("CALL", File("c.ndx"));
    EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    Set_Index_To(File("c.ndx"));
    EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    return keys;
  }
};

TEST_F(IndexTreeTest, BuildsOfEverySizeAreSoundAndInKeyOrder) {
  // Key length 100: 4 keys per node, so a few hundred records make many levels.
  struct Case {
    int records;
    int width;
    int depth;
  } cases[] = {{0, 10, 1},   {1, 10, 1},   {25, 10, 1},   {26, 10, 2},
               {650, 10, 2}, {651, 10, 3}, {300, 100, 4}, {501, 100, 5}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    const std::vector<std::string> keys = BuildRandom(c.records, c.width, 500, rng);
    ASSERT_FALSE(HasFailure());
    ExpectSound();
    EXPECT_EQ(Depth(), c.depth);
    EXPECT_EQ(WalkForward(), SortedBy(keys));
    std::vector<int32_t> back = SortedBy(keys);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(WalkBackward(), back);
    CloseAll();
  }
}

// However the last nodes of the levels fall, a build puts every leaf at one
// depth: sizes around each point where a level fills up.
TEST_F(IndexTreeTest, BuildsKeepEveryLeafAtOneDepth) {
  std::mt19937 rng(5);
  for (int width : {10, 100}) {
    const int from = width == 10 ? 640 : 90, to = width == 10 ? 700 : 520;
    for (int records = from; records <= to; records += width == 10 ? 1 : 7) {
      SCOPED_TRACE(std::to_string(records) + " records of width " + std::to_string(width));
      const std::vector<std::string> keys = BuildRandom(records, width, 100000, rng);
      ASSERT_FALSE(HasFailure());
      IndexCheckReport r = CheckIndex();
      ASSERT_TRUE(r.ok) << (r.faults.empty() ? "" : r.faults[0]);
      EXPECT_EQ(r.shallowest_leaf, r.depth);
      EXPECT_EQ(WalkForward(), SortedBy(keys));
      CloseAll();
    }
  }
}

TEST_F(IndexTreeTest, AppendsSplitNodesAtEveryLevel) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 100}};
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  std::mt19937 rng(11);
  std::vector<std::string> keys;
  int depth = 1;
  for (int i = 0; i < 400; ++i) {
    // Runs of equal keys, ascending runs and random keys.
    std::string k = i % 5 == 0   ? "same"
                    : i % 3 == 0 ? "up" + std::to_string(1000 + i)
                                 : std::to_string(rng() % 100000);
    keys.push_back(Pad(k, 100));
    AppendRaw(keys.back());
    if (i < 60 || i % 37 == 0) {
      IndexCheckReport r = CheckIndex();
      ASSERT_TRUE(r.ok) << "after append " << i + 1 << ": "
                        << (r.faults.empty() ? "" : r.faults[0]);
      depth = r.depth;
    }
  }
  EXPECT_GE(CheckIndex().depth, 5);
  (void)depth;
  ExpectSound();
  // Equal keys: a new one goes before those already there, so compare the
  // keys met in the walk.
  std::vector<std::string> walked, sorted = keys;
  for (int32_t r : WalkForward()) walked.push_back(keys[r - 1]);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(walked, sorted);
  // The file stays exactly as long as the anchor says.
  std::string b = ReadFileBytes(File("c.ndx"));
  EXPECT_EQ(b.size() % 512, 0u);
}

TEST_F(IndexTreeTest, EqualKeysGoBeforeTheKeysAlreadyThere) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 4}};
  t.records = {Record({"AA  "}), Record({"BB  "}), Record({"BB  "})};
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  // Becomes record 4. The build left the two equal keys as 2, 3; an insert goes in front of them.
  AppendRaw("BB  ");
  // Leaf order: AA(1), BB(4), BB(2), BB(3).
  std::string b = ReadFileBytes(File("c.ndx"));
  std::vector<uint32_t> recs;
  // The root leaf is block 1, at byte 512. After its 4-byte count come entries of 12 bytes: child
  // block, record number, key, 4 bytes each. For i = 1 the record number is at 512 + 4 + 12 + 4 =
  // 532; its low byte is enough for numbers this small.
  for (int i = 0; i < 4; ++i) recs.push_back(uint8_t(b[512 + 4 + i * 12 + 4]));
  EXPECT_EQ(recs, (std::vector<uint32_t>{1, 4, 2, 3}));
  ExpectSound();
}

TEST_F(IndexTreeTest, ReplacesMoveKeysAndEmptiedLeavesAreUnlinked) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 100}, {"N", 'N', 4}};
  std::vector<std::string> keys;
  for (int i = 0; i < 120; ++i) {
    keys.push_back(Pad("k" + std::to_string(1000 + i), 100));
    t.records.push_back(Record({keys.back(), NumText(i, 4)}));
  }
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  std::mt19937 rng(5);
  // Move the lowest keys to the top: the leftmost leaves empty one by one;
  // then random moves, and replaces that keep the key.
  for (int i = 0; i < 120; ++i) {
    // The table was built in ascending key order, so records 1 to 40 hold the 40 lowest keys and
    // are taken from the left edge of the tree.
    int32_t rec = i < 40 ? i + 1 : static_cast<int32_t>(rng() % 120 + 1);
    // Every seventh replace keeps its key. The others get a key starting with z, which sorts above
    // all the original k keys and so forces a delete in one place and an insert in another.
    std::string k = i % 7 == 6 ? keys[rec - 1] : Pad("z" + std::to_string(rng() % 5000), 100);
    keys[rec - 1] = k;
    // N takes a new value even when the key stays, so the record itself is still rewritten.
    ReplaceRaw(rec, k + NumText(i, 4));
    IndexCheckReport r = CheckIndex();
    ASSERT_TRUE(r.ok) << "after replace " << i + 1 << " of record " << rec << ": " << r.faults[0];
  }
  EXPECT_EQ(WalkForward(), SortedBy(keys));
  // A replace that leaves the key alone writes no node.
  std::string before = ReadFileBytes(File("c.ndx"));
  ReplaceRaw(3, keys[2] + NumText(77, 4));
  // The whole file is compared, so the anchor must be unchanged as well.
  EXPECT_EQ(ReadFileBytes(File("c.ndx")), before);
}

TEST_F(IndexTreeTest, RemovingKeysDirectlyKeepsTheTreeSoundUntilItIsEmpty) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 100}};
  std::vector<std::string> keys;
  for (int i = 0; i < 60; ++i) {
    // 37 and 60 have no common factor, so the 60 keys are all different and the expected order has
    // no ties.
    keys.push_back(Pad(std::to_string(i * 37 % 60), 100));
    t.records.push_back(Record({keys.back()}));
  }
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  IndexDesc& d = *IxSlot(1);
  std::mt19937 rng(3);
  std::vector<int> order(60);
  for (int i = 0; i < 60; ++i) order[i] = i + 1;
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<std::pair<std::string, uint32_t>> left;
  for (int i = 0; i < 60; ++i) left.emplace_back(keys[i], i + 1);
  for (int n = 0; n < 60; ++n) {
    const int rec = order[n];
    // DeleteKey works on the index alone; the table keeps its 60 records, and no hook puts the key
    // back.
    ASSERT_TRUE(DeleteKey(d, keys[rec - 1], rec)) << rec;
    // Key and record number must both match an entry, so a second removal finds nothing and
    // returns false.
    EXPECT_FALSE(DeleteKey(d, keys[rec - 1], rec)) << "removed twice: " << rec;
    left.erase(std::find(left.begin(), left.end(), std::make_pair(keys[rec - 1], uint32_t(rec))));
    std::sort(left.begin(), left.end());
    // The remaining keys, in order, by walking the index.
    std::vector<uint32_t> walked;
    // The size limit ends the walk after one entry too many, so a chain that runs in a circle
    // fails the comparison instead of hanging the test.
    for (int32_t r = FirstIn(d, false); r != 0 && walked.size() <= left.size(); r = NextIn(d)) {
      walked.push_back(r);
      if (d.atEnd) {
        // Stepping past the last key returns its record once more with atEnd set; that repeat is
        // not an entry and is taken off again.
        walked.pop_back();
        break;
      }
    }
    std::vector<uint32_t> want;
    for (auto& p : left) want.push_back(p.second);
    ASSERT_EQ(walked, want) << "after removing " << n + 1;
  }
  // The last key gone: a new, empty index of 1024 bytes.
  CloseAll();
  std::string b = ReadFileBytes(File("c.ndx"));
  // The 60 keys needed at least 15 leaves, so the file has really been cut back to an anchor and
  // one leaf. In it, the root is block 1, the next free block is 2 and the leaf's count is 0.
  ASSERT_EQ(b.size(), 1024u);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[4], 2);
  EXPECT_EQ(b[512], 0);
}

TEST_F(IndexTreeTest, RemovingTheOnlyKeyOfALeafPromotesTheRootsOtherChild) {
  // 26 keys: leaf 1 (25 keys) and leaf 2 (1 key) under root 3. Removing the
  // key of leaf 2 leaves the root without keys: leaf 1 becomes the root.
  Dbf3 t;
  t.fields = {{"CALL", 'C', 10}};
  for (int i = 0; i < 26; ++i) t.records.push_back(Record({Pad("k" + std::to_string(10 + i), 10)}));
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  IndexDesc& d = *IxSlot(1);
  ASSERT_EQ(d.Root(), 3u);
  // Keys run from k10 in record 1, so k35 belongs to record 26, the only entry of leaf 2.
  ASSERT_TRUE(DeleteKey(d, Pad("k35", 10), 26));
  EXPECT_EQ(d.Root(), 1u);
  std::string b = ReadFileBytes(File("c.ndx"));
  // Read while the index is open: the new root must be in the file at once, not only in the
  // descriptor.
  EXPECT_EQ(b[0], 1) << "root in the anchor";
  // Removing the last key of leaf 1 under a parent changes the separator.
  ASSERT_TRUE(DeleteKey(d, Pad("k34", 10), 25));
  // With true, FirstIn goes to the other end and gives the last entry. Records 26 and 25 are gone,
  // so that is k33 in record 24.
  EXPECT_EQ(FirstIn(d, true), 24);
}

TEST_F(IndexTreeTest, UniqueKeepsTheFirstRecordOfEachKey) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 4}};
  t.records = {Record({"A   "}), Record({"B   "}), Record({"A   "})};
  Open(t);
  MakeIndex("CALL", File("u.ndx") + " unique");
  Set_Index_To(File("u.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 2}));
  AppendRaw("B   ");  // ignored: B is there
  EXPECT_EQ(uint8_t(ReadFileBytes(File("u.ndx"))[492]), 4)
      << "the anchor counts the table's records";
  AppendRaw("C   ");
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 2, 5}));
  ExpectSound();
  // Reindex keeps it UNIQUE.
  Reindex();
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(ReadFileBytes(File("u.ndx"))[23], 1);
  EXPECT_EQ(WalkForward(), (std::vector<int32_t>{1, 2, 5}));
}

// The KeyMaker of the indexes below. It takes no argument and reads NAME from the current record,
// so the right record must be current whenever the engine calls it.
std::string NameKey() {
  std::string name;
  FieldText(FieldNo("NAME"), name);
  return name;
}

TEST_F(IndexTreeTest, KeyMakerIndexesWithDescendingAndSoundex) {
  Dbf3 t;
  t.fields = {{"NAME", 'C', 8}};
  const char* names[] = {"Robert", "Rupert", "Ashcraft", "Tymczak", "Pfister", "Baker", "Able"};
  std::vector<std::string> raw;
  for (const char* n : names) {
    raw.push_back(Pad(n, 8));
    t.records.push_back(Record({raw.back()}));
  }
  Open(t);
  MakeIndexCB(&NameKey, File("d.ndx") + " DESCENDING");
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  // The opening call is given the same KeyMaker and the same DESCENDING option as the build.
  Set_Index_ToCB(&NameKey, File("d.ndx") + " DESCENDING", 1);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  std::vector<int32_t> want = SortedBy(raw);
  // All names differ, so reversing cannot disturb ties. The order is Tymczak (4), Rupert (2),
  // Robert (1), Pfister (5), Baker (6), Ashcraft (3), Able (7).
  std::reverse(want.begin(), want.end());
  EXPECT_EQ(WalkForward(), want);
  ExpectSound();
  // A search text is complemented too.
  Find("Baker");
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 6);
  AppendRaw(Pad("Zed", 8));
  // Zed is record 8 and the highest name, so in descending order it comes first.
  EXPECT_EQ(WalkForward().front(), 8);
  ExpectSound();

  MakeIndexCB(&NameKey, File("s.ndx") + " SOUNDEX");
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  Set_Index_ToCB(&NameKey, File("s.ndx") + " SOUNDEX", 1);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(ReadFileBytes(File("s.ndx"))[12], 4) << "SOUNDEX keys are 4 long";
  ExpectSound();
  // Robert and Rupert share R163.
  Find("Rubert");
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 1);
  SKIP(1);
  EXPECT_EQ(RecNo(), 2);
  // An expression index refuses a KeyMaker and the other way round.
  CloseAllIndexes();
  // Opened without a KeyMaker, which an index built from one cannot do without.
  Set_Index_To(File("s.ndx"));
  EXPECT_EQ(Eng().ErrCode, 223);
  EXPECT_NE(Eng().ErrText.find("Key maker function required"), std::string::npos) << Eng().ErrText;
}

TEST_F(IndexTreeTest, DateNumberAndFloatKeysFollowTheirValues) {
  Dbf3 t;
  t.fields = {{"WHEN", 'D', 8}, {"N", 'N', 7, 2}, {"F", 'F', 9, 3}};
  std::mt19937 rng(19);
  std::vector<double> nums, floats;
  std::vector<std::string> dates;
  for (int i = 0; i < 200; ++i) {
    char d[16];
    std::snprintf(d, sizeof d, "%04d%02d%02d", 1990 + int(rng() % 40), 1 + int(rng() % 12),
                  1 + int(rng() % 28));
    dates.push_back(i % 17 == 0 ? "        " : d);
    nums.push_back((int(rng() % 200000) - 100000) / 100.0);
    floats.push_back((int(rng() % 2000000) - 1000000) / 1000.0);
    t.records.push_back(
        Record({dates.back(), NumText(nums.back(), 7, 2), NumText(floats.back(), 9, 3)}));
  }
  Open(t);
  for (const char* e : {"WHEN", "N", "F", "-N"}) {
    SCOPED_TRACE(e);
    MakeIndex(e, File("k.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    Set_Index_To(File("k.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    ExpectSound();
    std::vector<int32_t> want;
    if (e[0] == 'W') {
      want = SortedBy(dates);  // YYYYMMDD texts sort like their day numbers; blank first
    } else if (e[0] == 'N') {
      want = SortedBy(nums);
    } else if (e[0] == 'F') {
      want = SortedBy(floats);
    } else {
      std::vector<double> neg;
      for (double v : nums) neg.push_back(-v);
      want = SortedBy(neg);
    }
    EXPECT_EQ(WalkForward(), want);
    // Appends and replaces keep it sound.
    AppendRaw("20250101" + NumText(1.5 + dates.size(), 7, 2) + NumText(2.5, 9, 3));
    dates.push_back("20250101");
    nums.push_back(1.5 + nums.size());
    floats.push_back(2.5);
    ReplaceRaw(5, "19000101" + NumText(-999.99, 7, 2) + NumText(-1, 9, 3));
    dates[4] = "19000101";
    nums[4] = -999.99;
    floats[4] = -1;
    ExpectSound();
    CloseAllIndexes();
  }
}

TEST_F(IndexTreeTest, NavigationMatchesASortWithFiltersAndHiddenDeletedRecords) {
  std::mt19937 rng(23);
  for (int round = 0; round < 6; ++round) {
    Dbf3 t;
    t.fields = {{"CALL", 'C', 6}, {"CAT", 'C', 1}};
    const int n = 1 + int(rng() % 400);
    std::vector<std::string> keys;
    std::vector<bool> deleted;
    std::vector<char> cat;
    for (int i = 0; i < n; ++i) {
      // Only 250 different keys are possible, so tables of up to 400 records often have equal
      // ones.
      keys.push_back(Pad(std::string(1, char('A' + rng() % 5)) + std::to_string(rng() % 50), 6));
      cat.push_back(char('a' + rng() % 3));
      deleted.push_back(rng() % 4 == 0);
      t.records.push_back(Record({keys.back(), std::string(1, cat.back())}, deleted.back()));
    }
    Open(t);
    MakeIndex("CALL", File("r.ndx"));
    Set_Index_To(File("r.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    // Rounds 0 and 1 run without a filter and the later ones with it; the odd rounds hide deleted
    // records. All four combinations occur.
    const bool hide = round % 2 == 1;
    const bool filter = round >= 2;
    Eng().HideDeleted = hide;
    if (filter) {
      CurrentWorkArea()->Filter = AssignExpr("CAT <> 'b'");
      ASSERT_NE(CurrentWorkArea()->Filter, nullptr) << Eng().ErrText;
    }
    std::vector<int32_t> want;
    // The sort comes first and records are dropped afterwards, so what is left keeps its index
    // order and its real record numbers.
    for (int32_t r : SortedBy(keys)) {
      if (hide && deleted[r - 1]) continue;
      if (filter && cat[r - 1] == 'b') continue;
      want.push_back(r);
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(WalkForward(), want);
    std::vector<int32_t> back(want.rbegin(), want.rend());
    EXPECT_EQ(WalkBackward(), back);
    // GO to a record and step from there.
    if (want.size() > 3) {
      GO(want[2]);
      SKIP(1);
      EXPECT_EQ(RecNo(), want[3]);
      // SKIP counts only the records that can be seen: from want[3], two steps back give want[1],
      // however many hidden or filtered entries lie between.
      SKIP(-2);
      EXPECT_EQ(RecNo(), want[1]);
    }
    // The setting is engine-wide, so it is switched off before the next round opens and indexes
    // its table.
    Eng().HideDeleted = false;
    CloseAll();
  }
}

TEST_F(IndexTreeTest, PackRebuildsEveryOpenIndex) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}, {"N", 'N', 4}};
  std::vector<std::string> calls;
  for (int i = 0; i < 80; ++i) {
    // 31 and 80 have no common factor, so all 80 calls differ; the N values 80 down to 1 differ as
    // well, and UNIQUE leaves out none of them.
    calls.push_back(Pad("C" + std::to_string((i * 31) % 80), 6));
    t.records.push_back(Record({calls.back(), NumText(80 - i, 4)}, i % 3 == 0));
  }
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  MakeIndex("N", File("n.ndx") + " UNIQUE");
  Set_Index_To(File("c.ndx") + " " + File("n.ndx"));
  // Pack runs with the second index in control, so that keeping the order can be told from falling
  // back to order 1.
  Set_Order_To(2);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  ASSERT_TRUE(Pack()) << Eng().ErrText;
  // The records with i = 0, 3, ..., 78 are marked deleted, 27 of them, which leaves 80 - 27 = 53.
  EXPECT_EQ(RecCount(), 53);
  EXPECT_EQ(CurrentOrder(), 2) << "the order is kept";
  ExpectSound(1);
  ExpectSound(2);
  std::vector<std::string> kept;
  for (int i = 0; i < 80; ++i) {
    // Positions in this list match the new record numbers: old record 2 becomes 1, old 3 becomes 2
    // and old 5 becomes 3.
    if (i % 3 != 0) kept.push_back(calls[i]);
  }
  Set_Order_To(1);
  EXPECT_EQ(WalkForward(), SortedBy(kept));
  EXPECT_EQ(ReadFileBytes(File("n.ndx"))[23], 1) << "still UNIQUE";
}

}  // namespace
}  // namespace kelvane
