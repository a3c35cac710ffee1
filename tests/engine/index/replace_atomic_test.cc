// A REPLACE is all or nothing across the record and every open index: a
// write that fails at any point leaves, once the files are opened again,
// the old record with its old keys or the new one with its new keys.
#include <gtest/gtest.h>

#include "engine/index/index_build.h"
#include "engine/index/index_manager.h"
#include "engine/index/index_search.h"
#include "engine/os/dos_errors.h"
#include "engine/os/fault_file_system.h"
#include "tests/engine/index/index_fixture.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::IndexTest;
using testing::Pad;
using testing::Record;

class ReplaceAtomicTest : public IndexTest {
 protected:
  // 60 records (several leaves per index), indexed on CALL and on NO.
  void Build() {
    Dbf3 t;
    t.fields = {{"CALL", 'C', 10}, {"NO", 'C', 4}};
    for (int i = 0; i < 60; ++i) {
      t.records.push_back(
          Record({Pad("K" + std::to_string(100 + i), 10), Pad(std::to_string(1000 + i), 4)}));
    }
    Open(t);
    MakeIndex("CALL", File("c.ndx"));
    MakeIndex("NO", File("n.ndx"));
    Reopen();
  }
  void Reopen() {
    CloseAll();
    ASSERT_TRUE(USE(File("t.dbf"))) << Eng().ErrText;
    Set_Index_To(File("c.ndx") + " " + File("n.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  }
  // Whether record 7 is found under both keys of `fields` through both
  // indexes, and both indexes are sound.
  bool Holds(const std::string& call, const std::string& no) {
    ExpectSound(1);
    ExpectSound(2);
    Set_Order_To(1);
    Find(call);
    const bool by_call = FoundFlag() && RecNo() == 7;
    Set_Order_To(2);
    Find(no);
    const bool by_no = FoundFlag() && RecNo() == 7;
    Set_Order_To(1);
    return by_call && by_no;
  }
};

// Every write of the replace fails in turn (an I/O error), and the disk is
// full from every 100 bytes on.
TEST_F(ReplaceAtomicTest, AFailingWriteAtAnyPointLeavesTheOldOrTheNewRecord) {
  for (const bool disk_full : {false, true}) {
    SCOPED_TRACE(disk_full ? "disk full" : "I/O error");
    Build();
    const std::string new_fields = Pad("A000", 10) + Pad("9999", 4);
    int points = 0;
    os::FaultFileSystem faults(os::PosixFs());
    Eng().Fs = &faults;  // the files are opened through it
    for (int k = 1; k < 200; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      Reopen();
      const int before = faults.Calls(os::FsOp::kWrite);
      if (disk_full) {
        faults.DiskFullAfter(uint64_t(k - 1) * 100, true);
      } else {
        faults.Inject(os::FsOp::kWrite, k, 29);
      }
      ASSERT_TRUE(GO(7));
      WorkArea& a = *CurrentWorkArea();
      a.Dbf.RecBuf.assign(1, ' ');
      a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), new_fields.begin(), new_fields.end());
      RecordToImage(a);
      const bool ok = Replace();
      const int writes = faults.Calls(os::FsOp::kWrite) - before;
      faults.Clear();
      Reopen();
      if (ok) {
        EXPECT_TRUE(Holds("A000", "9999"));
        if (!disk_full)
          EXPECT_GT(k, writes) << "a replace that reports success had no failing write";
        points = k - 1;
        break;
      }
      EXPECT_TRUE(Holds("K106", "1006")) << "a failed replace leaves the old record and keys";
    }
    Eng().Fs = &os::PosixFs();
    CloseAll();
    if (!disk_full) EXPECT_GT(points, 3) << "record and both indexes were written";
  }
}

TEST_F(ReplaceAtomicTest, AKeyTooLongForTheIndexRefusesTheReplaceBeforeAnyWrite) {
  Build();
  MakeIndex("TRIM(CALL)", File("t.ndx"));
  Reopen();
  Set_Index_To(File("c.ndx") + " " + File("n.ndx") + " " + File("t.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  ASSERT_TRUE(GO(7));
  const std::string before = testing::ReadFileBytes(File("t.dbf"));
  WorkArea& a = *CurrentWorkArea();
  const std::string fields = Pad("A1", 10) + Pad("9999", 4);  // TRIM(CALL) is now 2 long, not 4
  a.Dbf.RecBuf.assign(1, ' ');
  a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), fields.begin(), fields.end());
  RecordToImage(a);
  EXPECT_FALSE(Replace());
  EXPECT_EQ(Eng().ErrCode, 266);
  EXPECT_EQ(testing::ReadFileBytes(File("t.dbf")), before);
  Reopen();
  EXPECT_TRUE(Holds("K106", "1006"));
}

}  // namespace
}  // namespace kelvane
