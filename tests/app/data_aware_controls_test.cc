// The data-aware edit and category list over a data source kept in memory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/tz_combo_box.h"
#include "app/tz_edit.h"
#include "components/data_set.h"
#include "tests/app/qt_app.h"
#include "tests/components/component_test_support.h"

namespace kelvane::app {
namespace {

using kelvane::testing::MemorySource;

class DataAwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApp();
    src_.recs = {{"ALPHA", 1, false}, {"BRAVO", 2, false}, {"MISC", 3, false}};
    src_.DataSet()->Open();
  }
  MemorySource src_{0};
};

TEST(UpperCaseIn437, CapitalsOnlyWhereTheCodePageHasThem) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"dl1abc", "DL1ABC"},
      {"m\xC3\xBCller", "M\xC3\x9CLLER"},  // u-umlaut has its capital in the code page
      {"\xC3\xA0la", "\xC3\xA0LA"},        // a-grave has none: it stays
      {"stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E"},  // sharp s stays one character
      {"12 / x-y", "12 / X-Y"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpperCaseIn437(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(DataAwareTest, EditFollowsMovesTypesIntoTheImageAndEscRestores) {
  TTzEdit edit("TzEdit1");
  edit.SetInputMask("@!");
  edit.SetDataSource(&src_);
  edit.SetDataField("call");
  edit.show();
  TTzDataSet* ds = src_.DataSet();
  EXPECT_EQ(edit.text(), "ALPHA");
  ds->Next();
  EXPECT_EQ(edit.text(), "BRAVO");

  edit.setFocus();
  edit.end(false);
  QTest::keyClicks(&edit, "x");
  EXPECT_EQ(edit.text(), "BRAVOX");
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_TRUE(edit.Pending());
  EXPECT_EQ(src_.FromImage().call, "BRAVO");  // not written before leaving
  ASSERT_TRUE(edit.CommitPending());
  EXPECT_EQ(src_.FromImage().call, "BRAVOX");

  QTest::keyClicks(&edit, "yz");
  QTest::keyClick(&edit, Qt::Key_Escape);
  EXPECT_EQ(edit.text(), "BRAVOX");  // the field's value, without the new typing
  EXPECT_FALSE(edit.Pending());

  ds->Post();
  EXPECT_EQ(src_.recs[1].call, "BRAVOX");
  edit.SetDataSource(nullptr);
}

TEST_F(DataAwareTest, PostWritesWhatIsStillBeingTyped) {
  TTzEdit edit("TzEdit3");
  edit.SetDataSource(&src_);
  edit.SetDataField("call");
  edit.show();
  edit.setFocus();
  edit.clear();
  QTest::keyClicks(&edit, "Kept Case");
  // The data set's post asks every link to write its value first.
  src_.DataSet()->Post();
  EXPECT_EQ(src_.recs[0].call, "Kept Case");
  edit.SetDataSource(nullptr);
}

TEST_F(DataAwareTest, CategoryListShowsTheValueAndWritesThePickAtOnce) {
  TTzComboBox combo("TzComboBox1", {"AIRCRAFT", "MISC", "YL"});
  combo.SetDataSource(&src_);
  combo.SetDataField("call");
  EXPECT_FALSE(combo.isEditable());
  EXPECT_EQ(combo.currentIndex(), -1);  // "ALPHA" is not a word of the list
  src_.DataSet()->Last();
  EXPECT_EQ(combo.currentText(), "MISC");
  emit combo.activated(2);
  EXPECT_EQ(combo.currentText(), "YL");
  EXPECT_EQ(src_.FromImage().call, "YL");
  EXPECT_EQ(src_.DataSet()->State(), dsEdit);
  src_.DataSet()->Post();
  EXPECT_EQ(src_.recs[2].call, "YL");
  combo.SetDataSource(nullptr);
}

}  // namespace
}  // namespace kelvane::app
