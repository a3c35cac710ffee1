// The component layer's cursor over a real indexed table: a walk inside a
// SavedPosition leaves the table, the selection and the error state exactly
// as they were (unposted typing included); the index walk reaches the same
// rows as the row-by-row walk; texts and deletion marks come as stored.
#include "components/table_cursor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "components/tz_dbf.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/table/filter_search.h"
#include "engine/table/work_areas.h"
#include "tests/components/component_test_support.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

class TableCursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StartEngineAndComponents();
    TzDbfSettings s;
    s.Name = "TzDbf1";
    s.DbfFileName = dir.File("vestra.dbf");
    s.DbfFields = {"call, C, 10, 0", "name, C, 25, 0"};
    s.IndexList = {"1," + dir.File("call.ndx") + ",CALL"};
    s.CreateIndex = ciNotFound;
    s.Active = true;
    table = std::make_unique<TTzDbf>();
    table->LoadSettings(s);
    for (const char* call : {"OK3W", "DL1AB", "ZS6X", "G4KZ"}) {
      table->ClearRecord();
      table->SetCField("CALL", call);
      table->SetCField("NAME", std::string("op ") + call);
      ASSERT_TRUE(table->ALock());
      table->Append();
      table->UnLock();
    }
  }
  void TearDown() override {
    table.reset();
    ResetEngine();
  }
  int area() const { return table->OwnArea(); }
  // Record numbers of the rows in order, one Next at a time from the first.
  std::vector<int32_t> RowByRow(TableCursor& c) {
    std::vector<int32_t> out;
    for (bool on = c.First(); on; on = c.Next()) out.push_back(c.RecNo());
    return out;
  }

  kelvane::testing::TempDir dir;
  std::unique_ptr<TTzDbf> table;
};

TEST_F(TableCursorTest, AWalkInASavedPositionLeavesEverythingAsItWas) {
  table->GoTop();
  table->Skip(2);  // in CALL order DL1AB G4KZ OK3W ZS6X: on OK3W
  const int32_t recno = table->RecNo();
  table->SetCField("NAME", "typed, not posted");
  const int other = area() == 5 ? 6 : 5;
  ASSERT_TRUE(Select(other));
  SetError(1, "an earlier error [TEST]");
  ShowErrorsOn();
  {
    SavedPosition saved(area());
    EXPECT_FALSE(Eng().ShowErrors) << "errors are not shown inside the walk";
    TableCursor cursor([this] { return area(); });
    EXPECT_EQ(RowByRow(cursor).size(), 4u);
    EXPECT_FALSE(cursor.Next()) << "the walk ends at the end of the table";
  }
  EXPECT_TRUE(Eng().ShowErrors);
  EXPECT_EQ(Eng().ErrCode, 1);
  EXPECT_EQ(Eng().ErrText, "an earlier error [TEST]");
  EXPECT_EQ(Eng().CurrentArea, other);
  ShowErrorsOff();
  EXPECT_EQ(table->RecNo(), recno);
  EXPECT_EQ(table->GetField("name").substr(0, 17), "typed, not posted");
  table->Skip(1);
  EXPECT_EQ(table->GetField("call").substr(0, 4), "ZS6X") << "the index stands where it stood";
}

TEST_F(TableCursorTest, TheIndexWalkReachesTheRowsOfTheRowByRowWalk) {
  TableCursor cursor([this] { return area(); });
  SavedPosition saved(area());
  const std::vector<int32_t> rows = RowByRow(cursor);
  ASSERT_EQ(rows, (std::vector<int32_t>{2, 4, 1, 3}));  // DL1AB G4KZ OK3W ZS6X

  // Forward from the first row and back from the last, with a stop on the way.
  ASSERT_TRUE(cursor.First());
  ASSERT_TRUE(cursor.CanWalkIndex());
  std::vector<int32_t> forward;
  EXPECT_EQ(cursor.WalkIndex(10, [&](int32_t r) { return forward.push_back(r), true; }), 3);
  EXPECT_EQ(forward, (std::vector<int32_t>{4, 1, 3}));
  EXPECT_EQ(cursor.RecNo(), 3);
  std::vector<int32_t> back;
  EXPECT_EQ(cursor.WalkIndex(-10, [&](int32_t r) { return back.push_back(r), r != 4; }), 2);
  EXPECT_EQ(back, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(cursor.FieldTexts(), (std::vector<std::string>{"G4KZ", "op G4KZ"}));

  // A filter hides rows from the index: the walk goes row by row then.
  Select(area());
  Set_Filter_To("CALL <> 'OK3W'");
  EXPECT_FALSE(cursor.CanWalkIndex());
  Set_Filter_To("");
  EXPECT_TRUE(cursor.CanWalkIndex());
}

TEST_F(TableCursorTest, FieldsTextsAndDeletionMarksAsStored) {
  TableCursor cursor([this] { return area(); });
  EXPECT_EQ(cursor.FieldCount(), 2);
  EXPECT_EQ(cursor.FieldName(0), "CALL");
  EXPECT_EQ(cursor.FieldLength(1), 25);
  EXPECT_EQ(cursor.FieldName(2), "");
  EXPECT_EQ(cursor.ExactRowCount(), 4);
  table->Go(3);
  ASSERT_TRUE(table->RLock());
  table->DeleteRec();
  table->UnLock();
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  ASSERT_TRUE(cursor.Seek(3));
  EXPECT_TRUE(cursor.Deleted());
  EXPECT_EQ(cursor.FieldTexts(), (std::vector<std::string>{"ZS6X", "op ZS6X"}));
  ASSERT_TRUE(cursor.Seek(1));
  EXPECT_FALSE(cursor.Deleted());

  TableCursor closed([] { return 0; });
  EXPECT_EQ(closed.FieldCount(), 0);
  EXPECT_FALSE(closed.First());
  EXPECT_TRUE(closed.FieldTexts().empty());
  EXPECT_EQ(closed.ExactRowCount(), 0);
}

}  // namespace
}  // namespace kelvane
