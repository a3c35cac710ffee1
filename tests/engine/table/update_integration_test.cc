// Appending, replacing, deleting and packing with the real index and memo
// engines registered: the index follows every change and is rebuilt by
// Pack, and memos still belong to their records afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/index_manager.h"
#include "engine/startup.h"
#include "engine/table/dbf_file.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/shared_table_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::FieldTextOf;
using testing::SetC;
using testing::TempDir;

// Field 2 of the image holds the memo's block number in four bytes, copied out because the slot
// need not be aligned; the hook then fills buf and returns the length.
std::string MemoOfCurrent() {
  int32_t block = 0;
  std::memcpy(&block, FieldAddress(2), 4);
  char buf[256];
  size_t n = Eng().Hooks.memo.ReadMemoValue(block, buf, sizeof buf);
  return std::string(buf, n);
}

// The calls in index order from the top.
std::vector<std::string> Walk() {
  std::vector<std::string> out;
  // GoTop and SKIP follow the controlling index, so the loop shows the index's view of the table,
  // ending when SKIP passes the last key.
  for (GoTop(); !dEOF(); SKIP(1)) out.push_back(FieldTextOf(1));
  return out;
}

class UpdateIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartEngine();
    ShowErrorsOff();
    std::vector<FieldEntry> defs = {{"CALL", 'C', 5}, {"NOTE", 'M', 10}};
    ASSERT_TRUE(CreateDbf(dir_.File("log.dbf"), defs)) << Eng().ErrText;
    ASSERT_TRUE(USE(dir_.File("log.dbf"))) << Eng().ErrText;
    ASSERT_TRUE(ALock());
    // Entered out of order, so that index order (records 4, 2, 5, 3, 1) and record order cannot be
    // mistaken for each other.
    for (const char* call : {"EEE", "BBB", "DDD", "AAA", "CCC"}) {
      ASSERT_TRUE(ClearRecord());
      SetC(1, call);
      // The memo goes first because its block number has to be in the image before Append writes
      // the record.
      const int32_t block = Eng().Hooks.memo.WriteMemoText(std::string("memo of ") + call);
      ASSERT_GT(block, 0) << Eng().ErrText;
      std::memcpy(FieldAddress(2), &block, 4);
      ASSERT_TRUE(Append()) << Eng().ErrText;
    }
    Unlock();
    Index_On("CALL", dir_.File("log.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  }
  void TearDown() override { ResetEngine(); }

  TempDir dir_;
};

TEST_F(UpdateIntegrationTest, TheIndexFollowsAppendAndReplace) {
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AAA  ", "BBB  ", "CCC  ", "DDD  ", "EEE  "}));
  ASSERT_TRUE(GoTop());  // AAA, record 4
  ASSERT_TRUE(RLock());
  // Moves record 4 from the first place in the index to the last; the appended ABC, record 6, then
  // takes the top.
  SetC(1, "FFF");
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  Unlock();
  ASSERT_TRUE(ALock());
  ASSERT_TRUE(ClearRecord());
  SetC(1, "ABC");
  ASSERT_TRUE(Append()) << Eng().ErrText;
  Unlock();
  EXPECT_EQ(Walk(),
            (std::vector<std::string>{"ABC  ", "BBB  ", "CCC  ", "DDD  ", "EEE  ", "FFF  "}));
}

TEST_F(UpdateIntegrationTest, PackRebuildsTheIndexAndKeepsEachMemoWithItsRecord) {
  for (const char* victim : {"BBB", "EEE"}) {
    ASSERT_TRUE(GoTop());
    while (!dEOF() && FieldTextOf(1).substr(0, 3) != victim) SKIP(1);
    ASSERT_FALSE(dEOF());
    ASSERT_TRUE(RLock());
    ASSERT_TRUE(DeleteRec()) << Eng().ErrText;
    Unlock();
  }
  ASSERT_TRUE(Pack()) << Eng().ErrText;
  // The table was opened shared, and it must be in shared use again once Pack returns.
  EXPECT_FALSE(IsExclusive());
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(Walk(), (std::vector<std::string>{"AAA  ", "CCC  ", "DDD  "}));
  for (GoTop(); !dEOF(); SKIP(1))
    EXPECT_EQ(MemoOfCurrent(), "memo of " + FieldTextOf(1).substr(0, 3));
  // Record order is the packed file's: DDD, AAA, CCC.
  Set_Order_To(0);
  // Records 2 (BBB) and 1 (EEE) are gone, so the remaining ones move up to 1, 2 and 3 in their old
  // sequence. With order 0 set the loop runs by record number, not by key.
  std::vector<std::string> natural;
  for (GoTop(); !dEOF(); SKIP(1)) natural.push_back(FieldTextOf(1));
  EXPECT_EQ(natural, (std::vector<std::string>{"DDD  ", "AAA  ", "CCC  "}));
}

}  // namespace
}  // namespace kelvane
