// Two real processes sharing a table and its index: what one program adds
// and changes, the other finds on its next movement (its anchors re-read
// through the semaphore's change count, new records counted).
#include <gtest/gtest.h>

#include "engine/index/index_build.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_search.h"
#include "engine/table/locks.h"
#include "tests/engine/index/index_fixture.h"
#include "tests/support/child_process.h"

namespace kelvane {
namespace {

using testing::ChildChannel;
using testing::ChildProcess;
using testing::Dbf3;
using testing::IndexTest;
using testing::Pad;
using testing::Record;

class IndexSharedTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    Eng().SharedMode = true;
  }
  // Records 1..20 with the keys M10..M29, indexed in c.ndx.
  void OpenTwentyCalls() {
    Dbf3 t;
    t.fields = {{"CALL", 'C', 10}};
    for (int i = 0; i < 20; ++i)
      t.records.push_back(Record({Pad("M" + std::to_string(10 + i), 10)}));
    Open(t);
    MakeIndex("CALL", File("c.ndx"));
    Set_Index_To(File("c.ndx"));
  }
};

// The child: opens the table and index itself, then follows the parent's
// commands: "append <key>" (under the append lock), "replace <n> <key>"
// (under the record lock).
int Peer(ChildChannel& ch, const std::string& table, const std::string& index) {
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  RegisterIndexEngine();
  Eng().SharedMode = true;
  if (!USE(table)) return 10;
  Set_Index_To(index);
  if (Eng().ErrCode != 0) return 11;
  ch.Send("ready");
  for (;;) {
    std::string line = ch.Receive();
    if (line.empty() || line == "quit") break;
    WorkArea& a = *CurrentWorkArea();
    if (line.rfind("append ", 0) == 0) {
      std::string key = Pad(line.substr(7), 10);
      if (!ALock()) return 12;
      a.Dbf.RecBuf.assign(1, ' ');
      a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), key.begin(), key.end());
      RecordToImage(a);
      if (!Append()) return 13;
      Unlock();
    } else if (line.rfind("replace ", 0) == 0) {
      int n = std::stoi(line.substr(8));
      std::string key = Pad(line.substr(line.find(' ', 8) + 1), 10);
      if (!GO(n) || !RLock()) return 14;
      a.Dbf.RecBuf.assign(1, ' ');
      a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), key.begin(), key.end());
      RecordToImage(a);
      if (!Replace()) return 15;
      Unlock();
    }
    ch.Send("done");
  }
  CloseAll();
  return 0;
}

TEST_F(IndexSharedTest, AnotherProgramsAppendsAndReplacesAreFollowed) {
  OpenTwentyCalls();
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  const std::string table = File("t.dbf"), index = File("c.ndx");
  ChildProcess child([&](ChildChannel& ch) { return Peer(ch, table, index); });
  child.Expect("ready");
  GO(5);  // on M14
  // The other program adds keys before and after this one: the root leaf
  // splits under the reader.
  for (int i = 0; i < 10; ++i) {
    child.Send("append A" + std::to_string(i));
    child.Expect("done");
    child.Send("append M14" + std::to_string(i));
    child.Expect("done");
  }
  // The next step goes on after M14 in the changed tree.
  ASSERT_TRUE(SKIP(1)) << Eng().ErrText;
  EXPECT_EQ(RecNo(), 22) << "M140, appended second";
  GoTop();
  EXPECT_EQ(RecNo(), 21) << "A0, the first appended";
  Find("M149");
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 40);
  // A key moved by the other program.
  child.Send("replace 1 ZZZ");
  child.Expect("done");
  GoBottom();
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(WalkForward().size(), 40u);
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
  ExpectSound();
}

// The node cache serves only what was read while this program held the
// read lock: a leaf read during one seek is read again by the next, after
// another program changed it in between.
TEST_F(IndexSharedTest, NodesCachedDuringOneHoldAreReadAgainAfterAnotherProgramsChange) {
  OpenTwentyCalls();
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  const std::string table = File("t.dbf"), index = File("c.ndx");
  ChildProcess child([&](ChildChannel& ch) { return Peer(ch, table, index); });
  child.Expect("ready");
  for (int round = 0; round < 3; ++round) {
    // One leaf holds every key: each seek reads it, each change rewrites it.
    const std::string key = "N" + std::to_string(round);
    Find("M15");
    ASSERT_TRUE(FoundFlag());
    EXPECT_EQ(RecNo(), 6);
    child.Send("replace 6 " + key);
    child.Expect("done");
    Find(key);
    EXPECT_TRUE(FoundFlag()) << key << " written by the other program";
    EXPECT_EQ(RecNo(), 6);
    child.Send("replace 6 M15");
    child.Expect("done");
  }
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
  ExpectSound();
}

// This program counted one record; the other program then appended a
// second, with a key after the first one's. The first record's key moves
// past it: the tree is changed as a tree of two keys, not as a lone key
// rewritten in place, though the count still says one record.
TEST_F(IndexSharedTest, TheFirstKeyMovesPastAKeyAppendedSinceTheCount) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 10}};
  t.records.push_back(Record({Pad("B", 10)}));
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  const std::string table = File("t.dbf"), index = File("c.ndx");
  ChildProcess child([&](ChildChannel& ch) { return Peer(ch, table, index); });
  child.Expect("ready");
  ASSERT_TRUE(GO(1) && RLock()) << Eng().ErrText;
  child.Send("append C");
  child.Expect("done");
  WorkArea& a = *CurrentWorkArea();
  ASSERT_EQ(a.Dbf.RecordCount, 1) << "the other program's record is not counted yet";
  const std::string key = Pad("D", 10);
  a.Dbf.RecBuf.assign(1, ' ');
  a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), key.begin(), key.end());
  RecordToImage(a);
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  Unlock();
  child.Send("quit");
  EXPECT_EQ(child.Wait(), 0);
  GoTop();
  EXPECT_EQ(RecNo(), 2) << "C first";
  Find("D");
  EXPECT_TRUE(FoundFlag());
  EXPECT_EQ(RecNo(), 1);
  ExpectSound();
}

}  // namespace
}  // namespace kelvane
