/*
 * Checks how table fields are looked up, described, addressed and turned into text, using real
 * files built byte by byte. Before each test the fixture opens one table with a field of each type
 * it uses, and most tests then read that table through the current work area. Moving with SKIP or
 * GO brings a record into the area's image, from which FieldText makes its text. Settings and the
 * last error live in the shared engine state, so tests preset ErrCode before calls whose effect on
 * it matters.
 */
#include "engine/table/fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/base/real48.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "tests/engine/table/shared_table_fixture.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::FieldTextOf;
using testing::Record;
using testing::SetC;

class FieldsTest : public testing::SharedTableTest {
 protected:
  // CALL C5, BORN D8, OK L1, QTY N5, PRICE N7.2, NOTE M10
  static Dbf3 Mixed() {
    // Record joins its parts without padding, so each text must have its field's exact width: 1 +
    // 5 + 8 + 1 + 5 + 7 + 10 gives records of 37 bytes.
    Dbf3 t;
    t.fields = {{"CALL", 'C', 5}, {"BORN", 'D', 8},     {"OK", 'L', 1},
                {"QTY", 'N', 5},  {"PRICE", 'N', 7, 2}, {"NOTE", 'M', 10}};
    t.version = 0x83;
    t.records.push_back(Record({"AB   ", "20240517", "T", "   42", "  12.50", "         5"}));
    // The second record covers the other cases: deleted, blank date, false, negative number and
    // blank memo number.
    t.records.push_back(Record({"XYZ  ", "        ", "F", "   -7", "   0.25", "          "}, true));
    return t;
  }
  void SetUp() override {
    SharedTableTest::SetUp();
    // The table has a memo field, so its memo file is put in place before the table is opened.
    testing::WriteFileBytes(dir_.File("t.dbt"), std::string(512, '\0'));
    Open(Mixed());
  }
};

TEST_F(FieldsTest, FieldNoMatchesNamesWithoutRegardToCaseAndTrailingBlanks) {
  struct Case {
    std::string name;
    int number;
  } cases[] = {
      {"CALL", 1}, {"call ", 1}, {"Call", 1},        {"note", 6},  {"price", 5},
      {"NOPE", 0}, {"", 0},      {"CALLSIGNXYZ", 0}, {" CALL", 0},  // leading blanks are part of
                                                                    // the name
  };
  for (const Case& c : cases) {
    // The preset 99 shows that a lookup neither sets nor clears the error code, even when the name
    // is unknown and the result is 0.
    Eng().ErrCode = 99;
    EXPECT_EQ(FieldNo(c.name), c.number) << "'" << c.name << "'";
    EXPECT_EQ(Eng().ErrCode, 99) << "'" << c.name << "'";
  }
  EXPECT_EQ(FieldCount(), 6);
}

TEST_F(FieldsTest, FieldDescriptionsAndInvalidNumbers) {
  EXPECT_EQ(Field(5), "PRICE");
  EXPECT_EQ(FieldType(5), 'N');
  EXPECT_EQ(FieldLen(5), 7);
  EXPECT_EQ(FieldDec(5), 2);
  EXPECT_EQ(FieldType(6), 'M');
  EXPECT_EQ(FieldLen(2), 8);
  Eng().CenturyOn = true;
  // With the century on, a date's length is that of its shown text with a four-digit year, 10
  // instead of 8.
  EXPECT_EQ(FieldLen(2), 10);
  EXPECT_EQ(FieldLen(1), 5);  // only dates change

  struct Case {
    std::string text;
    std::function<bool()> failed;
  } cases[] = {
      {"Invalid field number. [FieldType(0)]", [] { return FieldType(0) == ' '; }},
      {"Invalid field number. [FieldLen(7)]", [] { return FieldLen(7) == 0; }},
      {"Invalid field number. [FieldDec(7)]", [] { return FieldDec(7) == 0; }},
      {"Invalid field number. [Field(0)]", [] { return Field(0).empty(); }},
      {"Invalid field number. [FieldAddress(7)]", [] { return FieldAddress(7) == nullptr; }},
  };
  for (const Case& c : cases) {
    // Without this reset, the 220 left by one case would let the next pass even if its call
    // reported nothing.
    Eng().ErrCode = 0;
    EXPECT_TRUE(c.failed()) << c.text;
    EXPECT_EQ(Eng().ErrCode, 220) << c.text;
    EXPECT_EQ(Eng().ErrText, c.text);
  }
}

TEST_F(FieldsTest, FieldAddressesSpanTheRecordImage) {
  WorkArea& a = *CurrentWorkArea();
  // Number 0 is accepted here and gives the start of the image, while Field and FieldType refuse
  // it.
  EXPECT_EQ(FieldAddress(0), a.Image);
  EXPECT_EQ(FieldAddress(1), a.Image + 1);
  EXPECT_EQ(FieldAddress(2), a.Image + 1 + 6);  // after the length byte and 5 characters
  // Fields counts from 0, so Fields[5] is field 6; its end must meet the end of the image with no
  // gap.
  EXPECT_EQ(FieldAddress(6) + ImageFieldSize(a.Dbf.Fields[5]), a.Image + a.ImageSize);
  EXPECT_FALSE(Deleted());
  EXPECT_TRUE(SKIP(1));
  EXPECT_TRUE(Deleted());
}

TEST_F(FieldsTest, FieldTextShowsEveryTypeAsText) {
  std::string s;
  struct Case {
    int n;
    std::string first, second;
  } cases[] = {
      {1, "AB   ", "XYZ  "}, {2, "05/17/24", BlankDateText()}, {3, "Y", "N"},
      {4, "   42", "   -7"}, {5, "  12.50", "   0.25"},        {6, "MEMO", "memo"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(FieldText(c.n, s));
    EXPECT_EQ(s, c.first) << c.n;
  }
  ASSERT_TRUE(SKIP(1));
  // The memo text tells by its case whether a block number is stored: "MEMO" for 5, "memo" for
  // blanks.
  for (const Case& c : cases) {
    ASSERT_TRUE(FieldText(c.n, s));
    EXPECT_EQ(s, c.second) << c.n;
  }
  Eng().DecimalSeparator = ',';
  ASSERT_TRUE(FieldText(5, s));
  EXPECT_EQ(s, "   0,25");
  // The text comes from the image, not from the file.
  StoreReal48(FieldAddress(5), 3.14159);
  ASSERT_TRUE(FieldText(5, s));
  EXPECT_EQ(s, "   3,14");
  EXPECT_FALSE(FieldText(9, s));
  EXPECT_EQ(Eng().ErrCode, 220);
  // The failed call must also clear the string, which still held "   3,14".
  EXPECT_EQ(s, "");
}

// The first two numbers lie outside the signed 32-bit range, the third is its upper limit, and
// text that is no number shows as 0.
TEST_F(FieldsTest, WholeNumbersBeyond32BitsShowAsStoredAndSurviveARewrite) {
  ASSERT_TRUE(CloseArea());
  Dbf3 t;
  t.fields = {{"ID", 'N', 15}, {"C", 'C', 2}};
  t.records.push_back(Record({"    99999999999", "ab"}));
  t.records.push_back(Record({"   -12345678901", "cd"}));
  t.records.push_back(Record({"     2147483647", "ef"}));
  t.records.push_back(Record({"              0", "gh"}));
  t.records.push_back(Record({"            abc", "ij"}));
  // Exclusive use lets the Replace below run without a record lock.
  Open(t, " EXCLUSIVE");
  const char* shown[] = {"    99999999999", "   -12345678901", "     2147483647", "              0",
                         "              0"};
  for (int r = 1; r <= 5; ++r) {
    ASSERT_TRUE(GO(r));
    EXPECT_EQ(FieldTextOf(1), shown[r - 1]) << r;
  }
  // Rewriting another field keeps the stored number and what is shown.
  ASSERT_TRUE(GO(1));
  SetC(2, "zz");
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  EXPECT_EQ(FieldTextOf(1), "    99999999999");
  // The header takes 32 * 3 + 1 = 97 bytes and the deletion byte one more, so the 15 digits and 2
  // characters start at offset 98.
  EXPECT_EQ(Bytes().substr(t.HeaderLen() + 1, 17), "    99999999999zz");
  // A value put into the image is shown as it stands.
  dbf::Put32(FieldAddress(1), 7);
  EXPECT_EQ(FieldTextOf(1), "              7");
}

// With no table open each call gives its neutral result and error 215, FieldNo included. The error
// text names the function with empty parentheses, not with the argument as for a bad field number.
TEST_F(FieldsTest, EmptyAreaReportsTheOperationName) {
  ASSERT_TRUE(CloseArea());
  struct Case {
    std::string name;
    std::function<void()> call;
  } cases[] = {
      {"FieldType()", [] { EXPECT_EQ(FieldType(1), ' '); }},
      {"FieldLen()", [] { EXPECT_EQ(FieldLen(1), 0); }},
      {"FieldDec()", [] { EXPECT_EQ(FieldDec(1), 0); }},
      {"FieldAddress()", [] { EXPECT_EQ(FieldAddress(1), nullptr); }},
      {"Field()", [] { EXPECT_EQ(Field(1), ""); }},
      {"FieldNo()", [] { EXPECT_EQ(FieldNo("CALL"), 0); }},
      {"FieldCount()", [] { EXPECT_EQ(FieldCount(), 0); }},
  };
  for (const Case& c : cases) {
    Eng().ErrCode = 0;
    c.call();
    EXPECT_EQ(Eng().ErrCode, 215) << c.name;
    EXPECT_NE(Eng().ErrText.find("[" + c.name + "]"), std::string::npos) << Eng().ErrText;
  }
}

}  // namespace
}  // namespace kelvane
