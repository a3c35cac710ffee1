// Index builds never destroy the index they replace: a build that fails at
// any write, or finds the disk full, leaves the old file as it was and no
// scratch file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/index/index_build.h"
#include "engine/index/index_manager.h"
#include "engine/os/fault_file_system.h"
#include "tests/engine/index/index_fixture.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::IndexTest;
using testing::Pad;
using testing::ReadFileBytes;
using testing::Record;

class IndexBuildSafetyTest : public IndexTest {};

TEST_F(IndexBuildSafetyTest, AFailedReindexLeavesTheOldIndexWhole) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 10}};
  for (int i = 0; i < 200; ++i)
    t.records.push_back(Record({Pad("K" + std::to_string(1000 + i), 10)}));
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  const std::string before = ReadFileBytes(File("c.ndx"));
  os::FaultFileSystem faults(os::PosixFs());
  Eng().Fs = &faults;
  int points = 0;
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE("write " + std::to_string(k));
    Set_Index_To(File("c.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    faults.Inject(os::FsOp::kWrite, k, 29);
    Reindex();
    const bool ok = Eng().ErrCode == 0;
    faults.Clear();
    CloseAllIndexes();
    EXPECT_FALSE(std::filesystem::exists(File("c.ndx.$$$")));
    if (ok) {
      points = k - 1;
      break;
    }
    EXPECT_EQ(ReadFileBytes(File("c.ndx")), before) << "the old index is untouched";
  }
  EXPECT_GT(points, 0);
  // A disk too small for the new index: refused before anything is written.
  Set_Index_To(File("c.ndx"));
  faults.DiskFullAfter(1000);
  Reindex();
  EXPECT_EQ(Eng().ErrCode, 227) << Eng().ErrText;
  faults.Clear();
  Eng().Fs = &os::PosixFs();
  CloseAllIndexes();
  EXPECT_EQ(ReadFileBytes(File("c.ndx")), before);
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  ExpectSound();
}

}  // namespace
}  // namespace kelvane
