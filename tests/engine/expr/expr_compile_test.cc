// The compiler: emitted code, result type, width and decimals, name
// resolution, and every error with its text.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/expr/expr_state.h"
#include "tests/engine/expr/expr_fixture.h"

namespace kelvane {
namespace {

using testing::MakeHandArea;

// Compiles expression texts with AssignExpr and checks what comes back: the postfix code in
// sStack, the result type, width and decimals, or a null pointer with ErrCode and ErrText set.
// SetUp rebuilds the engine state and two hand-made work areas before each test, so tests may
// change the current area, the error code or the hooks freely. Plain names resolve in area 1,
// names with an alias in the area the alias belongs to. Each compiled expression belongs to the
// test, which gives it back through FreeExpr.
class ExprCompile : public ::testing::Test {
 protected:
  // Registration has to follow ResetEngine, because the reset unlinks the parser, as
  // HooksAndLinkFlag shows.
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    RegisterExprEngine();
    // The order of the fields matters: their 1-based position is the field number found in the
    // compiled code, so CAT must stay first. DATE and LEFT carry the names of built-in functions
    // on purpose.
    MakeHandArea(1, "LOG",
                 {{"CAT", 'C', 10, 0, "MUGSHOT"},
                  {"NAME", 'C', 20, 0, "CD"},
                  {"AMT", 'N', 10, 2, "12.50"},
                  {"QTY", 'N', 5, 0, "7"},
                  {"PRICE", 'F', 12, 4, "1"},
                  {"OK", 'L', 1, 0, "T"},
                  {"BORN", 'D', 8, 0, "19980102"},
                  {"NOTE", 'M', 10, 0, ""},
                  {"DATE", 'C', 6, 0, "FIELD"},
                  {"LEFT", 'C', 3, 0, "LLL"}});
    // The slot number 4 differs from the field number 1 of CALL, so code that swaps the two
    // operands of an aliased field is noticed.
    MakeHandArea(4, "SECOND", {{"CALL", 'C', 8, 0, "DL1ABC"}});
    // MakeHandArea fills a slot without selecting it, so the current area is set by hand.
    Eng().CurrentArea = 1;
  }
};

TEST_F(ExprCompile, FilterCompilesToPostfixCode) {
  CompiledExpr* e = AssignExpr("CAT = \"MUGSHOT\"");
  ASSERT_NE(e, nullptr);
  // Five entries: the field number, the field read, the literal, the comparison and the end mark.
  // Opcode 0 marks an operand, and -1 closes the code.
  ASSERT_EQ(e->sStack.size(), 5u);
  EXPECT_EQ(e->sStack[0].opcode, 0);
  EXPECT_EQ(e->sStack[0].type, kTypeL);
  EXPECT_EQ(e->sStack[0].value.word, 1);  // field number of CAT
  EXPECT_EQ(e->sStack[1].opcode, 321);
  EXPECT_EQ(e->sStack[1].argCount, 1);
  EXPECT_EQ(e->sStack[2].opcode, 0);
  EXPECT_EQ(e->sStack[2].type, kTypeC);
  EXPECT_STREQ(e->sStack[2].value.text, "MUGSHOT");
  EXPECT_EQ(e->sStack[3].opcode, 360);
  EXPECT_EQ(e->sStack[4].opcode, -1);
  EXPECT_EQ(e->resultType, 'L');
  EXPECT_EQ(e->width, 1);
  EXPECT_EQ(e->source, "CAT = \"MUGSHOT\"");

  CompiledExpr* lower = AssignExpr("cat = \"mugshot\"");
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->sStack[1].opcode, 321);
  EXPECT_STREQ(lower->sStack[2].value.text, "mugshot");  // literal keeps its case
  FreeExpr(e);
  FreeExpr(lower);
}

// An aliased field takes two operands, field number then work area, and an operation of its own
// (326) in place of the 321 used for a plain field.
TEST_F(ExprCompile, AliasedFieldAndArgumentCounts) {
  CompiledExpr* e = AssignExpr("second->CALL");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->sStack.size(), 4u);
  EXPECT_EQ(e->sStack[0].value.word, 1);
  EXPECT_EQ(e->sStack[1].value.word, 4);  // work area of SECOND
  EXPECT_EQ(e->sStack[2].opcode, 326);
  EXPECT_EQ(e->sStack[2].argCount, 2);
  // The width is that of CALL in area 4, although area 1 is current.
  EXPECT_EQ(e->width, 8);
  FreeExpr(e);

  // Builds STR(1), STR(1, 2) and STR(1, 2, 2). All three share one opcode, so argCount alone tells
  // the evaluator how many operands to take.
  for (int n = 1; n <= 3; ++n) {
    std::string text = "STR(1";
    for (int i = 1; i < n; ++i) text += ", 2";
    text += ")";
    CompiledExpr* s = AssignExpr(text);
    ASSERT_NE(s, nullptr) << text;
    // The last entry is the end mark -1, so the outermost operation sits at size() - 2.
    EXPECT_EQ(s->sStack[s->sStack.size() - 2].opcode, 311);
    EXPECT_EQ(s->sStack[s->sStack.size() - 2].argCount, n);
    FreeExpr(s);
  }
}

TEST_F(ExprCompile, FunctionNamesAndFieldsOfTheSameName) {
  // A field named DATE is the field; DATE() is the function.
  CompiledExpr* field = AssignExpr("DATE");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->resultType, 'C');
  // The blank before the parenthesis is allowed and still makes the name a function call.
  CompiledExpr* func = AssignExpr("DATE ()");
  ASSERT_NE(func, nullptr);
  EXPECT_EQ(func->resultType, 'D');
  CompiledExpr* left = AssignExpr("LEFT(LEFT, 2)");  // function, then field
  ASSERT_NE(left, nullptr);
  Evaluate(left);
  EXPECT_STREQ(ResultText(left), "LL");
  FreeExpr(field);
  FreeExpr(func);
  FreeExpr(left);
}

TEST_F(ExprCompile, RecordStateFunctions) {
  // Every accepted spelling, its type and operation; no shorter spelling and
  // no name without parentheses.
  const struct {
    const char* text;
    char type;
    // Opcode of the outermost operation, which postfix order puts last. For ".NOT. EOF() .AND.
    // FOUND()" that is the .AND. (381). The "=" of two numbers is 358, whereas the "=" of two
    // texts is 360.
    int16_t opcode;
  } good[] = {
      {"FOUND()", 'L', 282},
      {"FOUN()", 'L', 282},
      {"EOF()", 'L', 278},
      {"BOF()", 'L', 262},
      {"RECCOUNT()", 'N', 299},
      {"RECC()", 'N', 299},
      {"reccou()", 'N', 299},
      {".NOT. EOF() .AND. FOUND()", 'L', 381},
      {"RECNO() = RECCOUNT()", 'L', 358},
  };
  for (const auto& c : good) {
    CompiledExpr* e = AssignExpr(c.text);
    ASSERT_NE(e, nullptr) << c.text << ": " << Eng().ErrText;
    EXPECT_EQ(e->resultType, c.type) << c.text;
    EXPECT_EQ(e->sStack[e->sStack.size() - 2].opcode, c.opcode) << c.text;
    FreeExpr(e);
  }
  // FOUND, RECCOUNT and BOF without parentheses are looked up as fields, and LOG has none so
  // named. FOU and REC are shorter than the four letters an abbreviation needs, and EOF takes no
  // argument.
  for (const char* bad : {"FOUND", "FOU()", "EOF(1)", "RECCOUNT", "REC()", "BOF"}) {
    EXPECT_EQ(AssignExpr(bad), nullptr) << bad;
    EXPECT_EQ(Eng().ErrCode, 351) << bad;
  }
}

// An expression with the result type, width and decimals it must report. Width 0 appears for texts
// built by "+" or given as a literal, where no single field fixes the length.
struct Shape {
  const char* text;
  char type;
  int width;
  int decimals;
};

TEST_F(ExprCompile, ResultTypeWidthAndDecimals) {
  // Operand order counts: "AMT * 2" reports the 13 that a lone literal has, while "2 * AMT"
  // reports the 10 of the field named last. PRICE is stored as type F but reports N, and NOTE
  // reports 256 although its entry in the record takes 10 bytes.
  const Shape cases[] = {
      {"CAT", 'C', 10, 0},
      {"UPPER(CAT)", 'C', 10, 0},
      {"TRIM(CAT)", 'C', 10, 0},
      {"CAT + 'X'", 'C', 0, 0},
      {"CAT + NAME", 'C', 0, 0},
      {"'ABC'", 'C', 0, 0},
      {"DTOS(BORN)", 'C', 8, 0},  // a field under a function reserving width + 1
      {"AMT", 'N', 10, 2},
      {"AMT * 2", 'N', 13, 2},
      {"2 * AMT", 'N', 10, 2},
      {"QTY", 'N', 5, 0},
      {"PRICE", 'N', 12, 4},
      {"QTY + AMT", 'N', 10, 2},  // the second numeric field resets to 2
      {"1", 'N', 13, 2},
      {"LEN(CAT)", 'N', 10, 2},  // the last field named gives the width
      {"BORN", 'D', 8, 0},
      {"BORN + 1", 'D', 8, 0},
      {"CTOD('01/02/98')", 'D', 8, 0},
      {"OK", 'L', 1, 0},
      {"CAT = 'X' .AND. OK", 'L', 1, 0},
      {"NOTE", 'M', 256, 0},
  };
  for (const Shape& c : cases) {
    SCOPED_TRACE(c.text);
    CompiledExpr* e = AssignExpr(c.text);
    ASSERT_NE(e, nullptr) << Eng().ErrText;
    EXPECT_EQ(e->resultType, c.type);
    EXPECT_EQ(e->width, c.width);
    EXPECT_EQ(e->decimals, c.decimals);
    FreeExpr(e);
  }
}

// Builds the whole ErrText; the caller supplies the window with its brackets. For the text "1)"
// the result is the prefix and "Syntax error", then "[1)]" on a line of its own, then "
// [AssignExpr]".
std::string Expected(const std::string& message, const std::string& window) {
  return "Error in expression : " + message + "\r\n" + window + "\r\n" + " [AssignExpr]";
}

// Texts shorter than 51 characters: the window is the whole text.
struct BadCase {
  const char* text;
  const char* message;
};

TEST_F(ExprCompile, ErrorsAndTheirTexts) {
  // Messages use one fixed name whatever the spelling: "#" is reported as "<>", "**" as "** or ^",
  // and REPL as REPLICATE. In "CAT + 1 = 2" the inner "+" is the one reported, and ".NOT. OK =
  // CAT" blames "=" because .NOT. takes OK alone. A name that touches a dotted operator, as in
  // "OK.AND.OK", is a syntax error.
  const BadCase cases[] = {
      {"CAT = ", "Syntax error"},
      {"", "Syntax error"},
      {"    ", "Syntax error"},
      {"DATE()+", "Syntax error"},
      {"RECNO", "Syntax error"},
      {"A.AND.B", "Syntax error"},
      {"OK.AND.OK", "Syntax error"},
      {"NOPE->CAT", "Syntax error"},
      {"CAT CAT", "Syntax error"},
      {"1 2", "Syntax error"},
      {"(1", "Syntax error"},
      {"1)", "Syntax error"},
      {"'open", "Syntax error"},
      {"STR()", "Syntax error"},
      {"STR(1,2,3,4)", "Syntax error"},
      {"SUBSTR(CAT, 1)", "Syntax error"},
      {"ABS(1, 2)", "Syntax error"},
      {"CAT @ 1", "Syntax error"},
      {"1,2", "Syntax error"},
      {"CAT + 1", "PARSER:Type mismatch in expression \"+\""},
      {"CAT + 1 = 2", "PARSER:Type mismatch in expression \"+\""},
      {"NOTE + 'x'", "PARSER:Type mismatch in expression \"+\""},
      {"BORN + BORN", "PARSER:Type mismatch in expression \"+\""},
      {"1 - CAT", "PARSER:Type mismatch in expression \"-\""},
      {"CAT * 2", "PARSER:Type mismatch in expression \"*\""},
      {"CAT / 2", "PARSER:Type mismatch in expression \"/\""},
      {"2 ** CAT", "PARSER:Type mismatch in expression \"** or ^\""},
      {"CAT = 1", "PARSER:Type mismatch in expression \"=\""},
      {"CAT # 1", "PARSER:Type mismatch in expression \"<>\""},
      {"1 == 1", "PARSER:Type mismatch in expression \"==\""},
      {"1 $ CAT", "PARSER:Type mismatch in expression \"$\""},
      {"OK > OK", "PARSER:Type mismatch in expression \">\""},
      {"OK < OK", "PARSER:Type mismatch in expression \"<\""},
      {"OK <= OK", "PARSER:Type mismatch in expression \"<=\""},
      {"OK >= OK", "PARSER:Type mismatch in expression \">=\""},
      {"1 .OR. OK", "PARSER:Type mismatch in expression \".OR.\""},
      {"OK .AND. 1", "PARSER:Type mismatch in expression \".AND.\""},
      {".NOT. 1", "PARSER:Type mismatch in expression \".NOT.\""},
      {".NOT. OK = CAT", "PARSER:Type mismatch in expression \"=\""},
      {"-CAT", "PARSER:Type mismatch in expression \"Unary -\""},
      {"+OK", "PARSER:Type mismatch in expression \"Unary +\""},
      {"IIF(OK, 1, 2)", "PARSER:Type mismatch in function \"IIF\""},
      {"REPL(1, 2)", "PARSER:Type mismatch in function \"REPLICATE\""},
      {"UPPER(NOTE)", "PARSER:Type mismatch in function \"UPPER\""},
      {"CMON(1)", "PARSER:Type mismatch in function \"CMONTH\""},
      {"MAX(1, BORN)", "PARSER:Type mismatch in function \"MAX\""},
      {"SUBS(CAT, '1', 2)", "PARSER:Type mismatch in function \"SUBSTR\""},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared so that the 351 checked below comes from this text and not from the case before it.
    Eng().ErrCode = 0;
    CompiledExpr* e = AssignExpr(c.text);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(Eng().ErrCode, 351);
    EXPECT_EQ(Eng().ErrText, Expected(c.message, std::string("[") + c.text + "]"));
  }
}

TEST_F(ExprCompile, AcceptedAbbreviationsAndNoOthers) {
  // An abbreviation is a leading part of the full name with at least four letters, in either case.
  const char* good[] = {"CMON(BORN)",        "CMONT(BORN)",   "DELE()",     "DELET()",
                        "LOWE('A')",         "LTRI(' A')",    "MONT(BORN)", "RECN()",
                        "REPLICAT('a', 2)",  "RIGH('ab', 1)", "ROUN(1, 1)", "RTRI('a ')",
                        "SOUN('a')",         "SOUNDE('a')",   "SPAC(2)",    "STUF('a', 1, 1, 'b')",
                        "SUBST('ab', 1, 1)", "UPPE('a')",     "upper('a')"};
  for (const char* text : good) {
    CompiledExpr* e = AssignExpr(text);
    EXPECT_NE(e, nullptr) << text << ": " << Eng().ErrText;
    // EXPECT_NE lets the loop go on with a null pointer, which FreeExpr accepts.
    FreeExpr(e);
  }
  // Three letters or fewer are refused even where the full name has just four, as with TRI for
  // TRIM. Letters beyond the full name are refused too.
  const char* bad[] = {"CM(BORN)",        "CMO(BORN)", "DEL()",    "LOW('a')",  "REP('a', 2)",
                       "SUB('ab', 1, 1)", "UPP('a')",  "TRI('a')", "DELETEDX()"};
  for (const char* text : bad) {
    EXPECT_EQ(AssignExpr(text), nullptr) << text;
    EXPECT_EQ(Eng().ErrCode, 351) << text;
  }
}

TEST_F(ExprCompile, ErrorWindowOfALongText) {
  // 255 characters: a sum of 1s ending in a dangling operator.
  std::string text;
  while (text.size() < 253) text += "1+";
  // The loop stops at 254 characters. Cutting to 253 leaves a "1" at index 252, and the "+*" added
  // below puts the stray "*" at index 254.
  text.resize(253);
  if (text.back() == '+') text.back() = '1';
  text += "+*";
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(AssignExpr(text), nullptr);
  // The error is found at the last character (position 254): the window
  // starts 50 characters before it and runs to the end of the text.
  EXPECT_EQ(Eng().ErrText, Expected("Syntax error", "[..." + text.substr(204) + "]"));

  std::string good;
  while (good.size() < 255) good += "1+";
  good.resize(255);  // ends in "1"
  CompiledExpr* e = AssignExpr(good);
  ASSERT_NE(e, nullptr) << Eng().ErrText;
  Evaluate(e);
  // 255 characters hold 128 ones and 127 plus signs. This also shows that 255 is still an accepted
  // length.
  EXPECT_EQ(ResultNumber(e), 128);
  FreeExpr(e);

  // An error early in a long text: the window is cut and says it goes on.
  // (A literal, not a field: the blanks after a field name are skipped
  // before the error is seen.)
  std::string early = "1 1" + std::string(100, ' ') + "+ 1";
  EXPECT_EQ(AssignExpr(early), nullptr);
  // Fewer than 50 characters precede the error, so the window starts at the beginning. It holds 51
  // characters, and "..." stands only at the end that was cut.
  EXPECT_EQ(Eng().ErrText, Expected("Syntax error", "[" + early.substr(0, 51) + "...]"));
}

TEST_F(ExprCompile, ATextLongerThan255CharactersIsRefusedNotCutShort) {
  // Cut at 255 characters, this sum of 200 ones would compile and answer 128.
  std::string sum = "1";
  while (sum.size() < 399) sum += "+1";
  ASSERT_EQ(sum.size(), 399u);
  // 301 characters, of which only the first means anything: trailing blanks count towards the
  // limit as well.
  const std::string blanks_after = "1" + std::string(300, ' ');
  for (const std::string& text : {sum, blanks_after}) {
    Eng().ErrCode = 0;
    size_t before = ExprState().registry.size();
    EXPECT_EQ(AssignExpr(text), nullptr) << text.size();
    EXPECT_EQ(Eng().ErrCode, 351);
    // The window runs from 255 - 50 = 205 over 51 characters, up to and including position 255.
    // The text goes on at both ends, hence the dots on both sides.
    EXPECT_EQ(Eng().ErrText, Expected("Expression is longer than 255 characters",
                                      "[..." + text.substr(205, 51) + "...]"));
    // Positions count from 0, so 255 is the first character beyond the limit.
    EXPECT_EQ(LastCompileErrorPosition(), 255);
    // A refused text must not leave an entry in the registry.
    EXPECT_EQ(ExprState().registry.size(), before);
  }
}

TEST_F(ExprCompile, DeepNestingReportsParserStackOverflow) {
  // No text here exceeds 255 characters, so a failure comes from the nesting and not from the
  // length check. The second, for example, has 200 + 1 + 54 = 255 characters. Its parentheses do
  // not balance, yet the overflow is met before the missing ones are noticed.
  struct Deep {
    std::string text;
    bool ok;
  } cases[] = {
      {std::string(100, '(') + "1" + std::string(100, ')'), true},
      {std::string(200, '(') + "1" + std::string(54, ')'), false},
      {std::string(254, '-') + "1", false},
      {std::string(170, '(') + "1", false},
  };
  for (const Deep& c : cases) {
    CompiledExpr* e = AssignExpr(c.text);
    if (c.ok) {
      ASSERT_NE(e, nullptr) << Eng().ErrText;
      Evaluate(e);
      EXPECT_EQ(ResultNumber(e), 1);
      FreeExpr(e);
      continue;
    }
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(Eng().ErrCode, 351);
    // Looks for the message alone, without checking the window around it.
    EXPECT_NE(Eng().ErrText.find("Parser_stack_overflow"), std::string::npos) << Eng().ErrText;
  }
}

TEST_F(ExprCompile, EarlierExpressionErrorIsResetOtherErrorsStay) {
  // 358 is the code evaluation sets for a division by zero. AssignExpr clears it at the start of a
  // new compile but leaves 215, an error from elsewhere, for whoever has to handle it.
  Eng().ErrCode = 358;
  CompiledExpr* e = AssignExpr("1");
  EXPECT_EQ(Eng().ErrCode, 0);
  FreeExpr(e);
  Eng().ErrCode = 215;
  e = AssignExpr("1");
  EXPECT_EQ(Eng().ErrCode, 215);
  FreeExpr(e);
}

TEST_F(ExprCompile, RegistryAndFree) {
  CompiledExpr* a = AssignExpr("1");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(IsLiveExpr(a));
  // FreeExpr sets the caller's pointer to null, so a second copy is needed to ask about the old
  // address.
  CompiledExpr* stale = a;
  FreeExpr(a);
  EXPECT_EQ(a, nullptr);
  EXPECT_FALSE(IsLiveExpr(stale));
  FreeExpr(stale);  // not a member any more: nothing happens
  // FreeExpr nulls a pointer only when it finds the expression in the registry, so the stale copy
  // keeps its value.
  EXPECT_NE(stale, nullptr);
  CompiledExpr* none = nullptr;
  FreeExpr(none);
  EXPECT_EQ(Evaluate(nullptr), nullptr);
  // A failed compile leaves nothing behind.
  EXPECT_EQ(AssignExpr("CAT +"), nullptr);
  // Holds because the one successful compile above was freed and the failed one was never kept.
  EXPECT_EQ(ExprState().registry.size(), 0u);
}

TEST_F(ExprCompile, HooksAndLinkFlag) {
  // SetUp has already registered the engine, so a second reset is needed to see the flag before
  // registration.
  ResetEngine();
  ShowErrorsOff();
  EXPECT_FALSE(Eng().ParserLinked);
  RegisterExprEngine();
  EXPECT_TRUE(Eng().ParserLinked);
  ASSERT_NE(Eng().Hooks.expr.AssignExpr, nullptr);
  CompiledExpr* e = Eng().Hooks.expr.AssignExpr("1 < 2");
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(Eng().Hooks.expr.EvaluateLogical(e));
  // Evaluate returns an untyped pointer to the result. A logical is stored there as a uint16_t of
  // 1 or 0.
  EXPECT_EQ(*static_cast<const uint16_t*>(Eng().Hooks.expr.Evaluate(e)), 1);
  Eng().Hooks.expr.FreeExpr(e);
  EXPECT_EQ(e, nullptr);
}

}  // namespace
}  // namespace kelvane
