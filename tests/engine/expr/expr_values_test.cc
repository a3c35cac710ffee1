// Values of expressions for a record: operators, text rules, fields of every
// type and the built-in functions, with their surprises.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/dates.h"
#include "engine/expr/expr.h"
#include "tests/engine/expr/expr_fixture.h"

namespace kelvane {
namespace {

using testing::HandField;
using testing::MakeHandArea;

// Compiles and evaluates expressions against a hand-made record and checks the values.
// TableOfExpressions runs the kCases table under the settings SetUp makes; the later tests change
// one condition each, such as the current area, the date format, the record bytes or the memo
// hook. Evaluate returns an untyped pointer into the expression, so each check must read it by
// result type: text for C, a double for N and D, a uint16_t for L. That memory belongs to the
// expression and must be read before FreeExpr.
class ExprValues : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    RegisterExprEngine();
    // The date results in the table depend on these three settings: month first, two-digit years,
    // and 98 read as 1998.
    Eng().DateFormat = 0;
    Eng().CenturyOn = false;
    Eng().CenturyBase = 1900;
    // The values are chosen to be telling: a deleted record with number 7 of 9 separates DELETED()
    // and RECNO() from their likely defaults. NODATE and BLANKN are stored empty and padded with
    // blanks, which read as 0.
    MakeHandArea(1, "LOG",
                 {{"CAT", 'C', 10, 0, "MUGSHOT"},
                  {"NAME", 'C', 20, 0, "CD"},
                  {"AMT", 'N', 10, 2, "     12.50"},
                  {"QTY", 'N', 5, 0, "   -7"},
                  {"OK", 'L', 1, 0, "T"},
                  {"BORN", 'D', 8, 0, "19980102"},
                  {"NODATE", 'D', 8, 0, ""},
                  {"BLANKN", 'N', 6, 0, ""}},
                 /*deleted=*/true, /*record_no=*/7, /*record_count=*/9);
    // Its field 1 is also called CAT but is 4 wide, so a value taken from the wrong area shows at
    // once.
    MakeHandArea(2, "OTHER", {{"CAT", 'C', 4, 0, "ZZ"}, {"SIZE", 'N', 4, 0, "  42"}});
    Eng().CurrentArea = 1;
  }
};

// One expression with its expected type and value. Only the member that fits the type is compared;
// the other is a filler.
struct ValueCase {
  const char* text;
  char type;
  std::string str;  // C results
  double num;       // N and D results; L: 1 or 0
};

// Dates are day numbers: 2 January 1998 is 2450816, so BORN + 30 is 2450846. "=" asks whether the
// left text starts with the right one, and an empty right side matches only an empty left. "-"
// moves the trailing blanks of the left text to the end: CAT (10) minus NAME (20) is "MUGSHOTCD"
// and 21 blanks, still 30 characters. Texts stop at 255 characters, so 200 x and 100 y keep 55 y.
// ROUND cuts towards zero: 2.567 to two places is 2.56.
const ValueCase kCases[] = {
    // Precedence and grouping.
    {"2+3*4", 'N', "", 14},
    {"(2+3)*4", 'N', "", 20},
    {"-2^2", 'N', "", 4},
    {"2^3^2", 'N', "", 64},
    {"2**3", 'N', "", 8},
    {"10-4-3", 'N', "", 3},
    {"24/4/2", 'N', "", 3},
    {"- - 5", 'N', "", 5},
    {"+5", 'N', "", 5},
    {"1E-5", 'N', "", -5},  // the literal 1E (0), minus 5
    {"1E3", 'N', "", 1000},
    {"1 = 1 .AND. 2 = 3", 'L', "", 0},
    {"1 = 1 .OR. 2 = 3", 'L', "", 1},
    {".NOT. OK", 'L', "", 0},
    {".NOT. .NOT. OK", 'L', "", 1},
    {".NOT. OK = .F.", 'L', "", 1},  // (.NOT. OK) = .F.
    {"(OK).AND.(OK)", 'L', "", 1},
    {"OK = .T.", 'L', "", 1},
    {"OK <> .T.", 'L', "", 0},
    // Text comparison: "=" is a prefix test, "==" and "<>" whole texts.
    {"CAT = \"MUGSHOT\"", 'L', "", 1},
    {"cat = \"MUGSHOT\"", 'L', "", 1},
    {"CAT = 'mugshot'", 'L', "", 0},
    {"CAT == \"MUGSHOT\"", 'L', "", 0},
    {"CAT == \"MUGSHOT   \"", 'L', "", 1},
    {"CAT <> \"MUGSHOT\"", 'L', "", 1},
    {"CAT # \"MUGSHOT   \"", 'L', "", 0},
    {"\"MUG\" = CAT", 'L', "", 0},
    {"\"ABC\" = \"\"", 'L', "", 0},
    {"\"\" = \"\"", 'L', "", 0},
    {"\"\" $ \"ABC\"", 'L', "", 0},
    {"\"BC\" $ \"ABCD\"", 'L', "", 1},
    {"\"CB\" $ \"ABCD\"", 'L', "", 0},
    {"\"A\" $ \"ABC\" = .T.", 'L', "", 1},
    {"\"ABC\" < \"ABD\"", 'L', "", 1},
    {"\"AB\" < \"ABC\"", 'L', "", 1},
    {"\"b\" > \"B\"", 'L', "", 1},
    {"\"\x82\" > \"z\"", 'L', "", 1},  // unsigned bytes
    {"\"ABC\" <= \"ABC\"", 'L', "", 1},
    {"\"ABC\" >= \"ABD\"", 'L', "", 0},
    // Concatenation and subtraction of texts.
    {"CAT + NAME", 'C', "MUGSHOT   CD" + std::string(18, ' '), 0},
    {"CAT - NAME", 'C', "MUGSHOTCD" + std::string(21, ' '), 0},
    {"'AB  ' - 'CD'", 'C', "ABCD  ", 0},
    {"REPLICATE('x', 200) + REPLICATE('y', 100)", 'C', std::string(200, 'x') + std::string(55, 'y'),
     0},
    // Fields.
    {"CAT", 'C', "MUGSHOT   ", 0},
    {"AMT", 'N', "", 12.5},
    {"AMT * 2", 'N', "", 25},
    {"QTY", 'N', "", -7},
    {"BLANKN", 'N', "", 0},
    {"BORN", 'D', "", 2450816},
    {"NODATE", 'D', "", 0},
    {"OTHER->CAT", 'C', "ZZ  ", 0},
    {"other->size + 1", 'N', "", 43},
    {"LOG->AMT", 'N', "", 12.5},
    // Dates.
    {"BORN + 30", 'D', "", 2450846},
    {"30 + BORN", 'D', "", 2450846},
    {"BORN - 2", 'D', "", 2450814},
    {"BORN - CTOD('01/01/98')", 'N', "", 1},
    {"BORN > CTOD('01/01/98')", 'L', "", 1},
    {"BORN = CTOD('1/2/98')", 'L', "", 1},
    {"MAX(BORN, BORN + 3)", 'D', "", 2450819},
    {"MIN(BORN, BORN + 3)", 'D', "", 2450816},
    // Numeric functions.
    {"ABS(-3.5)", 'N', "", 3.5},
    {"INT(-3.7)", 'N', "", -3},
    {"INT(3.7)", 'N', "", 3},
    {"ROUND(2.567, 2)", 'N', "", 2.56},
    {"ROUND(-2.567, 1)", 'N', "", -2.5},
    {"ROUND(2.999, 2)", 'N', "", 2.99},
    {"ROUND(2.5, 0)", 'N', "", 2},
    {"ROUND(-2.5, 0)", 'N', "", -2},
    {"MOD(7, 3)", 'N', "", 1},
    {"MOD(-7, 3)", 'N', "", -1},
    {"MOD(7, -3)", 'N', "", 1},
    {"MAX(1, 2)", 'N', "", 2},
    {"MIN(1, 2)", 'N', "", 1},
    {"LEN(CAT)", 'N', "", 10},
    {"LEN(TRIM(CAT))", 'N', "", 7},
    {"LEN('')", 'N', "", 0},
    {"ASC('A')", 'N', "", 65},
    {"ASC(CHR(200))", 'N', "", 200},
    {"AT('B', 'ABC')", 'N', "", 2},
    {"AT('', 'ABC')", 'N', "", 0},
    {"AT('X', 'ABC')", 'N', "", 0},
    {"VAL('12abc')", 'N', "", 0},
    {"VAL('  3.5')", 'N', "", 3.5},
    {"VAL('1E3')", 'N', "", 1000},
    {"VAL('12 ')", 'N', "", 12},
    {"VAL('-4')", 'N', "", -4},
    {"VAL('')", 'N', "", 0},
    {"RECNO()", 'N', "", 7},
    {"DELETED()", 'L', "", 1},
    {"10 / 4", 'N', "", 2.5},
    // Character functions.
    {"UPPER('abc1z')", 'C', "ABC1Z", 0},
    {"LOWER('ABC1Z')", 'C', "abc1z", 0},
    {"UPPER(CAT)", 'C', "MUGSHOT   ", 0},
    {"TRIM(CAT)", 'C', "MUGSHOT", 0},
    {"RTRIM('   ')", 'C', "", 0},
    {"LTRIM('  x ')", 'C', "x ", 0},
    {"LEFT(CAT, 3)", 'C', "MUG", 0},
    {"LEFT(CAT, 12)", 'C', "MUGSHOT   ", 0},
    {"LEFT(CAT, 0)", 'C', "", 0},
    {"RIGHT('ABCDEF', 2)", 'C', "EF", 0},
    {"RIGHT('AB', 5)", 'C', "AB", 0},
    {"SUBSTR('ABCDEF', 0, 2)", 'C', "AB", 0},
    {"SUBSTR('ABCDEF', 5, 10)", 'C', "EF", 0},
    {"SUBSTR('ABC', 4, 1)", 'C', "", 0},
    {"SUBSTR('ABC', 2, -1)", 'C', "", 0},
    {"SUBSTR(CAT, 4, 3) + 'X'", 'C', "SHOX", 0},
    {"STUFF('ABCDEF', 2, 3, 'xy')", 'C', "AxyEF", 0},
    {"STUFF('ABC', 9, 0, 'Z')", 'C', "ABCZ", 0},
    {"STUFF('ABC', 0, 2, 'Z')", 'C', "ZABC", 0},
    {"STUFF('ABCDEF', 5, 10, '')", 'C', "ABCD", 0},
    {"REPLICATE('ab', 3)", 'C', "ababab", 0},
    {"REPLICATE('ab', 0)", 'C', "", 0},
    {"SPACE(3)", 'C', "   ", 0},
    {"SPACE(-1)", 'C', "", 0},
    {"LEN(SPACE(300))", 'N', "", 255},
    {"CHR(65)", 'C', "A", 0},
    {"CHR(256)", 'C', "", 0},
    {"CHR(321)", 'C', "A", 0},
    {"STR(3.14159)", 'C', "         3", 0},
    {"STR(3.14159, 6, 2)", 'C', "  3.14", 0},
    {"STR(123456, 3)", 'C', "123456", 0},
    {"STR(-2, 4)", 'C', "  -2", 0},
    {"STR(AMT, 8, 1)", 'C', "    12.5", 0},
    {"SOUNDEX('Robert')", 'C', "R163", 0},
    {"SOUNDEX('Rupert')", 'C', "R163", 0},
    {"SOUNDEX('Tymczak')", 'C', "T522", 0},
    {"SOUNDEX('A')", 'C', "A000", 0},
    {"SOUNDEX('tymczak')", 'C', "T522", 0},
    {"SOUNDEX('Pfister')", 'C', "P236", 0},  // P and F share a code
    {"SOUNDEX('B-B')", 'C', "B000", 0},      // punctuation neither codes nor separates
    {"SOUNDEX('BoB')", 'C', "B100", 0},      // a vowel separates
    {"IIF(.T., 'first', 'second')", 'C', "first", 0},
    {"IIF(1 = 2, 'first', 'second')", 'C', "second", 0},
    {"IIF(OK, CAT, NAME)", 'C', "MUGSHOT   ", 0},
    // Date functions (DateFormat 0, century off, CenturyBase 1900).
    {"DTOC(BORN)", 'C', "01/02/98", 0},
    {"DTOS(BORN)", 'C', "19980102", 0},
    {"DTOS(NODATE)", 'C', "        ", 0},
    {"DTOC(NODATE)", 'C', "  /  /  ", 0},
    {"YEAR(BORN)", 'N', "", 98},
    {"MONTH(BORN)", 'N', "", 1},
    {"DAY(BORN)", 'N', "", 2},
    {"DOW(BORN)", 'N', "", 6},
    {"CDOW(BORN)", 'C', "Friday   ", 0},
    {"CMONTH(BORN)", 'C', "January  ", 0},
    {"CDOW(NODATE)", 'C', std::string(10, ' '), 0},
    {"CMONTH(NODATE)", 'C', std::string(9, ' '), 0},
    {"YEAR(NODATE)", 'N', "", 0},
    {"MONTH(NODATE)", 'N', "", 0},
    {"CTOD('31/12/99')", 'D', "", 0},  // month 31: impossible
    {"DTOC(CTOD('12/31/99'))", 'C', "12/31/99", 0},
    {"DTOS(CTOD('01/02/1998'))", 'C', "19980102", 0},
};

TEST_F(ExprValues, TableOfExpressions) {
  for (const ValueCase& c : kCases) {
    SCOPED_TRACE(c.text);
    // Cleared so that the check after evaluation sees an error of this case alone.
    Eng().ErrCode = 0;
    CompiledExpr* e = AssignExpr(c.text);
    // A failed compile ends the whole table, because the lines below use the pointer.
    ASSERT_NE(e, nullptr) << Eng().ErrText;
    EXPECT_EQ(e->resultType, c.type);
    const void* r = Evaluate(e);
    ASSERT_NE(r, nullptr);
    switch (c.type) {
      case 'C':
        // Compared at full length, so trailing blanks count.
        EXPECT_EQ(std::string(static_cast<const char*>(r)), c.str);
        break;
      case 'N':
      case 'D':
        // The tolerance covers decimal fractions such as 2.56, which a double cannot hold exactly.
        EXPECT_NEAR(*static_cast<const double*>(r), c.num, 1e-9);
        break;
      case 'L':
        EXPECT_EQ(*static_cast<const uint16_t*>(r), c.num);
        break;
    }
    EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    FreeExpr(e);
    EXPECT_EQ(e, nullptr);
  }
}

// DOW and CDOW give the weekday of the stored date, also when CenturyBase
// would put its two-digit display year into another century.
TEST_F(ExprValues, DayOfWeekIsThatOfTheStoredDate) {
  // With this base a two-digit 98 would be read as 2098, so a weekday worked out from the display
  // text would come out wrong.
  Eng().CenturyBase = 2000;
  struct Case {
    const char* text;
    double value;
    // Expected text, or null where the result is a number and value is compared.
    const char* shown;
  } cases[] = {
      {"DOW(BORN)", 6, nullptr},
      {"CDOW(BORN)", 0, "Friday   "},
      {"DOW(CTOD('01/02/1998'))", 6, nullptr},
      {"CDOW(CTOD('01/02/1998'))", 0, "Friday   "},
      {"DOW(CTOD('01/01/1900'))", 2, nullptr},
      {"DOW(CTOD('  /  /  '))", 0, nullptr},
  };
  // Sunday counts as 1: Friday 2 January 1998 gives 6 and Monday 1 January 1900 gives 2. An empty
  // date gives 0. CTOD takes a four-digit year even though the century display is off.
  for (const Case& c : cases) {
    CompiledExpr* e = AssignExpr(c.text);
    ASSERT_NE(e, nullptr) << c.text;
    Evaluate(e);
    if (c.shown) {
      EXPECT_STREQ(ResultText(e), c.shown) << c.text;
    } else {
      EXPECT_EQ(ResultNumber(e), c.value) << c.text;
    }
    FreeExpr(e);
  }
}

TEST_F(ExprValues, LogicalFieldLetters) {
  struct L {
    // Y and T in either case are true; a blank or any other letter tried here is false.
    const char* stored;
    uint16_t value;
  } cases[] = {{"Y", 1}, {"y", 1}, {"T", 1}, {"t", 1}, {"N", 0}, {"F", 0}, {" ", 0}, {"?", 0}};
  WorkArea& area = MakeHandArea(3, "FLAGS", {{"FLAG", 'L', 1, 0, ""}});
  Eng().CurrentArea = 3;
  // Compiled once and evaluated for each letter. The code holds the field number and not the
  // value, so a changed record needs no new compile.
  CompiledExpr* e = AssignExpr("FLAG");
  ASSERT_NE(e, nullptr);
  for (const L& c : cases) {
    testing::SetStored(area, "FLAG", c.stored);
    Evaluate(e);
    EXPECT_EQ(*static_cast<const uint16_t*>(e->result), c.value) << c.stored;
  }
  FreeExpr(e);
}

TEST_F(ExprValues, EmptyTableReadsBlanks) {
  // The buffer holds real data but the record count is 0. The evaluator must go by the count and
  // ignore those bytes.
  WorkArea& area = MakeHandArea(3, "EMPTY",
                                {{"C1", 'C', 5, 0, "XXXXX"},
                                 {"N1", 'N', 4, 0, "  12"},
                                 {"L1", 'L', 1, 0, "T"},
                                 {"D1", 'D', 8, 0, "19980102"}},
                                false, 0, 0);
  (void)area;
  Eng().CurrentArea = 3;
  CompiledExpr* e = AssignExpr("C1 + STR(N1, 2) + IIF(L1, 'T', 'F') + DTOS(D1)");
  ASSERT_NE(e, nullptr) << Eng().ErrText;
  Evaluate(e);
  // Five blanks for C1, " 0" for the number in width 2, "F" for the logical and eight blanks for
  // the date: 16 characters.
  EXPECT_EQ(std::string(ResultText(e)), "      0F        ");
  FreeExpr(e);
}

TEST_F(ExprValues, PlainFieldsAreReadInTheAreaCurrentAtEvaluation) {
  // The compiled code keeps field number 1 and no work area, so the meaning of the expression
  // follows CurrentArea. An alias would fix the area.
  CompiledExpr* e = AssignExpr("CAT");
  ASSERT_NE(e, nullptr);
  Evaluate(e);
  EXPECT_STREQ(ResultText(e), "MUGSHOT   ");
  Eng().CurrentArea = 2;  // field 1 of OTHER is its CAT of width 4
  Evaluate(e);
  EXPECT_STREQ(ResultText(e), "ZZ  ");
  Eng().CurrentArea = 5;  // empty slot: the field yields nothing
  Evaluate(e);
  EXPECT_STREQ(ResultText(e), "");
  FreeExpr(e);
}

TEST_F(ExprValues, DivideByZeroReportsAndGoesOn) {
  CompiledExpr* e = AssignExpr("10 / 0 + 1");
  ASSERT_NE(e, nullptr);
  // Evaluation does not stop at the error: the division yields 1.0E+250 and the addition still
  // runs. A caller has to look at ErrCode to tell this from a real result.
  Evaluate(e);
  EXPECT_EQ(Eng().ErrCode, 358);
  EXPECT_EQ(Eng().ErrText, "Error during evaluation: Divide by 0 [Evaluate/Engine]");
  EXPECT_DOUBLE_EQ(ResultNumber(e), 1.0E+250 + 1);
  FreeExpr(e);
}

TEST_F(ExprValues, NumericResultPlaceIsMadeByTheFirstRunAndStays) {
  CompiledExpr* e = AssignExpr("AMT * 2");
  ASSERT_NE(e, nullptr);
  // A numeric result has no place until the first Evaluate, so result must not be read before
  // that.
  EXPECT_EQ(e->result, nullptr);
  const void* first = Evaluate(e);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, e->result);
  testing::SetStored(*AreaAt(1), "AMT", "      1.25");
  // The second run writes to the same place, so a pointer kept from the first run now shows 1.25 *
  // 2 = 2.5. A caller that needs the old value must copy it.
  EXPECT_EQ(Evaluate(e), first);
  EXPECT_DOUBLE_EQ(*static_cast<const double*>(first), 2.5);
  FreeExpr(e);
}

TEST_F(ExprValues, CharacterResultSitsAtTheStartOfThePool) {
  CompiledExpr* e = AssignExpr("'abc' + UPPER(TRIM(CAT)) + LTRIM('  z')");
  ASSERT_NE(e, nullptr);
  // Unlike a numeric result, the place of a text is known right after compiling.
  EXPECT_EQ(e->result, e->poolBase.get());
  EXPECT_EQ(Evaluate(e), e->poolBase.get());
  EXPECT_STREQ(ResultText(e), "abcMUGSHOTz");
  FreeExpr(e);
}

TEST_F(ExprValues, MemoFieldReadsThroughTheMemoEngine) {
  // A memo field stores a block number as text in the record, here 7, and not the memo itself.
  WorkArea& area = MakeHandArea(3, "NOTES", {{"TEXT", 'M', 10, 0, "         7"}});
  (void)area;
  Eng().CurrentArea = 3;
  CompiledExpr* e = AssignExpr("TEXT");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->resultType, 'M');
  // The pool gives a memo value 255 characters and one byte for the end of the text.
  EXPECT_EQ(e->poolSize, 256);
  EXPECT_EQ(e->width, 256);
  // Without a memo reader the value has no text.
  Evaluate(e);
  EXPECT_STREQ(ResultText(e), "");
  // The reader gets the block number and the room of the pool.
  static int32_t seen_block;
  // Static because the hook is a lambda without captures, which cannot reach ordinary locals.
  static size_t seen_room;
  Eng().Hooks.memo.ReadMemoValue = [](int32_t block, char* out, size_t capacity) -> size_t {
    seen_block = block;
    seen_room = capacity;
    std::string text(300, 'm');
    // Fills all but the last byte and writes no terminator; it reports the length instead. Of the
    // 300 characters prepared, 255 reach the result.
    size_t n = capacity - 1;
    std::memcpy(out, text.data(), n);
    return n;
  };
  Evaluate(e);
  EXPECT_EQ(seen_block, 7);
  EXPECT_EQ(seen_room, 256u);
  EXPECT_EQ(std::string(ResultText(e)), std::string(255, 'm'));
  FreeExpr(e);
}

TEST_F(ExprValues, DateFunctionsFollowTheDisplayFormat) {
  // 2 January 1998 in each date format: the display text, the parts read
  // back from it, and the names in the format's language (code page 437).
  struct Case {
    // The names are padded to different lengths in different languages: "Vendredi" has no blank
    // after it and "Freitag" has three. The expected texts must keep those blanks.
    uint8_t format;
    bool century;
    const char* dtoc;
    // YEAR follows the display text, so it is 98 or 1998 depending on the century setting.
    int year;
    const char* cdow;
    const char* cmonth;
  } cases[] = {
      {0, false, "01/02/98", 98, "Friday   ", "January  "},
      {1, false, "98.01.02", 98, "Friday   ", "January  "},
      {2, false, "02/01/98", 98, "Friday   ", "January  "},
      {3, false, "02-01-98", 98, "Venerdi  ", "Gennaio  "},
      {4, false, "02.01.98", 98, "Vendredi", "Janvier  "},
      {5, false, "02.01.98", 98, "Freitag   ", "Januar   "},
      {6, false, "02.01.98", 98, "Viernes  ", "Enero     "},
      {0, true, "01/02/1998", 1998, "Friday   ", "January  "},
      {5, true, "02.01.1998", 1998, "Freitag   ", "Januar   "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dtoc);
    // Both settings are made before compiling and stay in force for the evaluations below.
    Eng().DateFormat = c.format;
    Eng().CenturyOn = c.century;
    CompiledExpr* e = AssignExpr("DTOC(BORN) + '|' + CDOW(BORN) + '|' + CMONTH(BORN)");
    CompiledExpr* parts = AssignExpr("YEAR(BORN) * 10000 + MONTH(BORN) * 100 + DAY(BORN)");
    CompiledExpr* dow = AssignExpr("DOW(BORN)");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(parts, nullptr);
    Evaluate(e);
    EXPECT_EQ(std::string(ResultText(e)), std::string(c.dtoc) + "|" + c.cdow + "|" + c.cmonth);
    Evaluate(parts);
    // Month 1 and day 2 add 1 * 100 + 2 = 102, so format 0 gives 980102 without the century and
    // 19980102 with it. A format that mixed up day and month would give 201.
    EXPECT_EQ(ResultNumber(parts), c.year * 10000 + 102);
    Evaluate(dow);
    // The weekday number does not depend on the format or its language.
    EXPECT_EQ(ResultNumber(dow), 6);
    FreeExpr(e);
    FreeExpr(parts);
    FreeExpr(dow);
  }
}

TEST_F(ExprValues, DateIsTodayAndCtodReadsTheCurrentFormat) {
  CompiledExpr* today = AssignExpr("DATE()");
  ASSERT_NE(today, nullptr);
  Evaluate(today);
  EXPECT_EQ(ResultNumber(today), TodayDate());
  Eng().DateFormat = 2;  // DD/MM/YY
  CompiledExpr* ctod = AssignExpr("CTOD('31/12/99') - CTOD('1/2/98')");
  ASSERT_NE(ctod, nullptr);
  Evaluate(ctod);
  // Day first now, so '1/2/98' is 1 February and not 2 January as under format 0. The difference
  // of two dates is a number of days, here 698.
  EXPECT_EQ(ResultNumber(ctod), DateFromParts(1999, 12, 31) - DateFromParts(1998, 2, 1));
  FreeExpr(today);
  FreeExpr(ctod);
}

TEST_F(ExprValues, WiderFieldInAnotherAreaOverflowsThePoolWithoutHarm) {
  // Compiled for CAT of width 10; evaluated while an area with a field 1
  // of width 200 is current, the text does not fit the pool.
  CompiledExpr* e = AssignExpr("CAT");
  ASSERT_NE(e, nullptr);
  // CAT compiles to field number 1 without an area, so the same code reads this 200-character
  // field once area 3 is current.
  MakeHandArea(3, "WIDE", {{"TEXT", 'C', 200, 0, "wide"}});
  Eng().CurrentArea = 3;
  Evaluate(e);
  EXPECT_EQ(Eng().ErrCode, 354);
  EXPECT_EQ(Eng().ErrText, "Working pool overflow [PARSER/Allocate]");
  // The text is dropped as a whole, not cut to fit.
  EXPECT_STREQ(ResultText(e), "");
  // After the overflow the expression must still work for an area whose field fits the pool.
  Eng().ErrCode = 0;
  Eng().CurrentArea = 1;
  Evaluate(e);
  EXPECT_STREQ(ResultText(e), "MUGSHOT   ");
  FreeExpr(e);
}

TEST_F(ExprValues, KeySlotEvaluatesTheIndexKeyAndFreeEmptiesIt) {
  CompiledExpr* key = AssignExpr("UPPER(CAT) + DTOS(BORN)");
  ASSERT_NE(key, nullptr);
  // The slot holds the same pointer as key and not a copy, so there is one expression to free.
  KeyExprSlot() = key;
  // CAT keeps its blanks, so the key is 10 + 8 = 18 characters.
  EXPECT_STREQ(static_cast<const char*>(EvaluateKeySlot()), "MUGSHOT   19980102");
  FreeExpr(key);
  // FreeExpr clears the slot as well as the variable passed to it, so the slot never points at a
  // freed expression. Evaluating the empty slot then gives null.
  EXPECT_EQ(KeyExprSlot(), nullptr);
  EXPECT_EQ(EvaluateKeySlot(), nullptr);
}

}  // namespace
}  // namespace kelvane
