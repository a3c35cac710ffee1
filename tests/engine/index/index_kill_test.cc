// A program killed in the middle of its index writes: a child process
// appends keys that split leaves and the root, and ends at its k-th write,
// for every k in turn, as if killed at that moment. The index it leaves
// may miss the key of the append it was in (a stale index that REINDEX
// rebuilds), but every other key stays in the tree, and the tree stays
// within its file: another program that goes on appending never hands out
// a block a node already uses, and REINDEX makes it whole again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/index/index_build.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_manager.h"
#include "engine/index/index_search.h"
#include "engine/index/ndx_format.h"
#include "engine/os/fault_file_system.h"
#include "engine/os/file_system.h"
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

// A leaf of keys of 10 bytes holds this many: the table starts with one
// leaf two keys short of full, one full leaf (the first append splits it
// and makes a root), or a tree of two levels (splits write a parent).
constexpr int kLeafKeys = ndx::MaxKeysFor(10);
constexpr int kKilledAppends = 40;

std::string KeyOf(int i) {
  return Pad("K" + std::to_string(1000 + (i * 37) % 1000), 10);
}

// What a kill may leave: faults of the record whose append or key move it
// cut off (its key missing, or the old one still in), a parent's key for a
// node that the cut-off removal of that record's key has not lowered yet,
// and blocks reserved at the end of the file that no node uses.
bool FaultAKillMayLeave(const std::string& fault, int32_t record_in_flight,
                        const std::string& key_in_flight) {
  return fault.rfind("record " + std::to_string(record_in_flight) + " ", 0) == 0 ||
         (!key_in_flight.empty() && fault.find(" is not the greatest key ") != std::string::npos &&
          fault.find("key \"" + key_in_flight + "\" is not") != std::string::npos) ||
         fault.rfind("file holds ", 0) == 0;
}

class IndexKillTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    Eng().SharedMode = true;
  }
  void OpenShared() {
    ASSERT_TRUE(USE(File("t.dbf"))) << Eng().ErrText;
    Set_Index_To(File("c.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  }
  void AppendKey(int i) {
    ASSERT_TRUE(ALock()) << Eng().ErrText;
    AppendRaw(KeyOf(i));
    Unlock();
  }
  // The CALL bytes of record r as the file holds them.
  std::string StoredCall(int32_t r) {
    GotoRecord(r);
    const std::vector<uint8_t>& b = CurrentWorkArea()->Dbf.RecBuf;
    return std::string(b.begin() + 1, b.end());
  }
  // Faults of the check that no kill may leave.
  std::string ForbiddenFaults(int32_t record_in_flight, const std::string& key_in_flight = "") {
    std::string out;
    for (const std::string& f : CheckIndex(1).faults) {
      if (!FaultAKillMayLeave(f, record_in_flight, key_in_flight)) out += f + "\n";
    }
    return out;
  }
};

// The child's field bytes of its current record become `call`.
void SetCall(WorkArea& a, const std::string& call) {
  a.Dbf.RecBuf.assign(1, ' ');
  a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), call.begin(), call.end());
  RecordToImage(a);
}

// A child: opens the table and index itself in shared use and runs `work`
// on its area until the fault layer ends it at its k-th write; 0 when the
// work was done first, `work`'s own code when a step failed.
template <class Work>
int RunUntilWrite(const std::string& table, const std::string& index, int k, Work&& work) {
  ResetEngine();
  ShowErrorsOff();
  RegisterExprEngine();
  RegisterIndexEngine();
  Eng().SharedMode = true;
  static os::FaultFileSystem faults(os::PosixFs());
  Eng().Fs = &faults;
  if (!USE(table)) return 10;
  Set_Index_To(index);
  if (Eng().ErrCode != 0) return 11;
  faults.EndProcessAtWrite(k);
  if (const int code = work(*CurrentWorkArea())) return code;
  CloseAll();
  return 0;
}

// The child of the split test: appends keys before every key of the table;
// each goes to the first leaf, which a full tree's first append splits,
// with its parent written.
int KilledAppender(const std::string& table, const std::string& index, int first, int k) {
  return RunUntilWrite(table, index, k, [first](WorkArea& a) {
    for (int i = first; i < first + kKilledAppends; ++i) {
      if (!ALock()) return 12;
      SetCall(a, Pad("A" + std::to_string(1000 + i), 10));
      if (!Append()) return 13;
      Unlock();
    }
    return 0;
  });
}

// The other program has the table open all along, as a copy of the program
// beside the killed one would: it learns of the killed program's changes
// through the semaphore file although that program never released its lock.
TEST_F(IndexKillTest, AKillAtAnyWriteOfASplitLosesNoKeyButTheOneInFlight) {
  for (const int first : {kLeafKeys - 2, kLeafKeys, 2 * kLeafKeys + 3}) {
    int swept = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE(std::to_string(first) + " records, killed at write " + std::to_string(k));
      CloseAll();
      Dbf3 t;
      t.fields = {{"CALL", 'C', 10}};
      for (int i = 0; i < first; ++i) t.records.push_back(Record({KeyOf(i)}));
      Open(t);
      MakeIndex("CALL", File("c.ndx"));
      ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
      CloseAll();
      OpenShared();
      GoTop();
      const std::string table = File("t.dbf"), index = File("c.ndx");
      ChildProcess child([&](ChildChannel&) { return KilledAppender(table, index, first, k); });
      const int status = child.Wait();
      if (status == 0) break;  // past the last write
      ASSERT_EQ(status, os::FaultFileSystem::kEndedAtWrite);
      ++swept;

      // This program reads on: every key it knew is found in the tree as
      // the killed program left it, and so is every key the killed program
      // had appended before the append it was in.
      for (int i = 0; i < first; ++i) {
        Find(KeyOf(i));
        ASSERT_EQ(Eng().ErrCode, 0) << "seeking " << KeyOf(i) << ": " << Eng().ErrText;
        ASSERT_TRUE(FoundFlag()) << "seeking " << KeyOf(i);
      }
      RefreshCount();
      const int32_t in_flight = RecCount();
      ASSERT_EQ(ForbiddenFaults(in_flight), "") << "as the killed program left it";
      // It goes on writing: its splits take blocks past those the killed
      // program took.
      for (int i = 100; i < 160; ++i) AppendKey(i);
      ASSERT_EQ(ForbiddenFaults(in_flight), "") << "after more appends";
      CloseAll();
      OpenShared();
      ASSERT_EQ(ForbiddenFaults(in_flight), "") << "opened again";
      Reindex();
      ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
      const IndexCheckReport after = CheckIndex(1);
      ASSERT_TRUE(after.ok) << (after.faults.empty() ? "" : after.faults[0]);
    }
    EXPECT_GT(swept, kKilledAppends) << "every append writes at least once";
  }
}

// Key moves that empty leaves: keys of 100 bytes, four to a node, so the
// tree is four levels deep; each moved key leaves the first leaves for the
// far end, so leaves go, inner nodes lose their keys and merge with or
// borrow from a neighbour, and the far end splits.
constexpr int kWideRecords = 48;
constexpr int kWideMoves = 20;

std::string WideKey(char first, int i) {
  return Pad(std::string(1, first) + std::to_string(100 + i), 100);
}

// The child of the key-move test: moves the keys of records 1..kWideMoves
// (in that order) to the far end.
int KilledMover(const std::string& table, const std::string& index, int k) {
  return RunUntilWrite(table, index, k, [](WorkArea& a) {
    for (int r = 1; r <= kWideMoves; ++r) {
      if (!GO(r) || !RLock()) return 12;
      SetCall(a, WideKey('Z', r));
      if (!Replace()) return 13;
      Unlock();
    }
    return 0;
  });
}

TEST_F(IndexKillTest, AKillAtAnyWriteOfAKeyMoveLosesNoKeyButTheOneInFlight) {
  int swept = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k));
    CloseAll();
    Dbf3 t;
    t.fields = {{"CALL", 'C', 100}};
    for (int i = 1; i <= kWideRecords; ++i) t.records.push_back(Record({WideKey('B', i)}));
    Open(t);
    MakeIndex("CALL", File("c.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    CloseAll();
    OpenShared();
    GoTop();
    const std::string table = File("t.dbf"), index = File("c.ndx");
    ChildProcess child([&](ChildChannel&) { return KilledMover(table, index, k); });
    const int status = child.Wait();
    if (status == 0) break;  // past the last write
    ASSERT_EQ(status, os::FaultFileSystem::kEndedAtWrite);
    ++swept;

    // The record whose move the kill cut off is the last one the table
    // shows moved; every other record is found under its key.
    int32_t in_flight = 0;
    std::vector<std::string> keys(kWideRecords + 1);
    for (int r = 1; r <= kWideRecords; ++r) {
      keys[r] = StoredCall(r);
      if (keys[r][0] == 'Z') in_flight = r;
    }
    for (int r = 1; r <= kWideRecords; ++r) {
      if (r == in_flight) continue;
      Find(keys[r]);
      ASSERT_EQ(Eng().ErrCode, 0) << "seeking record " << r << ": " << Eng().ErrText;
      ASSERT_TRUE(FoundFlag()) << "seeking record " << r;
      ASSERT_EQ(RecNo(), r);
    }
    const std::string old_key = in_flight ? WideKey('B', in_flight) : "";
    ASSERT_EQ(ForbiddenFaults(in_flight, old_key), "") << "as the killed program left it";
    CloseAll();
    OpenShared();
    Reindex();
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    const IndexCheckReport after = CheckIndex(1);
    ASSERT_TRUE(after.ok) << (after.faults.empty() ? "" : after.faults[0]);
  }
  EXPECT_GT(swept, kWideMoves) << "every move writes at least once";
}

}  // namespace
}  // namespace kelvane
