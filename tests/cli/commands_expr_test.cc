// kelvane-db with expressions: ?, LIST/DISPLAY with expression lists and
// FOR, COUNT, SET FILTER TO, REPLACE ... WITH <expr>, SEARCH and CONTINUE,
// and the caret under a compile error. Runs the real binary on real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

// Record 3 is marked deleted and has a blank date.
std::string LogBytes() {
  // Texts are given at full field width and numbers right-aligned, because the tests compare
  // stored bytes and printed columns exactly. Changing a width or a value here shifts expected
  // output and file offsets in many tests below.
  Dbf3 t;
  t.fields = {{"CALL", 'C', 8},   {"CAT", 'C', 10}, {"QTH", 'C', 12},
              {"PWR", 'N', 6, 1}, {"SEEN", 'D', 8}, {"OK", 'L', 1}};
  t.records = {
      Record({"DL1ABC  ", "CQ        ", "Berlin      ", "  10.0", "19980102", "T"}),
      Record({"G4XYZ   ", "MUGSHOT   ", "London      ", " 100.5", "20000229", "F"}),
      Record({"F5AAA   ", "CQ        ", "Paris       ", "   5.0", "        ", "T"}, true),
  };
  return t.Bytes();
}

// Every test starts with a fresh log.dbf in its own folder. Runs within one test share that
// folder, so file changes carry over to the next Run, but the open table, the record pointer and
// settings do not; that is why each Run opens its table again.
class CommandsExprTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFileBytes(dir_.File("log.dbf"), LogBytes()); }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(dir_.path(), args); }
  TempDir dir_;
};

TEST_F(CommandsExprTest, QuestionMarkPrintsValuesAsDbasePrintsThem) {
  // CALL is printed at its full width of 8, and LEN(CAT) is 10, the field width, although the
  // record holds just "CQ". Adding 1 to a date moves it by a day, from 01/02/98 to 01/03/98.
  CliResult r = Run({"USE log", "? 1+2, 'a'+'b', .T., 1 > 2, PWR * 2, SEEN + 1, CALL, PWR",
                     "? TRIM(CALL) + '/' + LOWER(TRIM(QTH)), LEN(CAT), DTOS(SEEN)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "         3.00 ab .T. .F.         20.00 01/03/98 DL1ABC     10.0\n"
            "DL1ABC/berlin         10 19980102\n");
}

// Whole-number functions print in 10 columns without decimals, a bare field in its own width and
// decimals, and arithmetic in 13 columns with two decimals. The date difference of 28 shows that
// CTOD reads the year '00' as 2000, the century stored in record 2.
TEST_F(CommandsExprTest, NumbersShowTheirOwnDecimalsAndLogicalsTheirDots) {
  struct Case {
    const char* expr;
    const char* shown;  // on record 2
    const char* csv;
  } cases[] = {
      {"RECNO()", "         2", "2"},
      {"RECCOUNT()", "         3", "3"},
      {"LEN(QTH)", "        12", "12"},
      {"AT('o', QTH)", "         2", "2"},
      {"ASC(CALL)", "        71", "71"},
      {"YEAR(SEEN)", "         0", "0"},
      {"INT(PWR)", "       100", "100"},
      {"SEEN - CTOD('02/01/00')", "        28", "28"},
      {"PWR", " 100.5", "100.5"},
      {"-PWR", "-100.5", "-100.5"},
      {"ABS(PWR)", " 100.5", "100.5"},
      {"MAX(PWR, 3)", "       100.50", "100.50"},  // the literal's decimals
      {"PWR + 1", "       101.50", "101.50"},      // arithmetic: the compiler's decimals
      {"RECNO() + 1", "         3.00", "3.00"},    // arithmetic: the compiler's decimals
      {"OK", ".F.", "F"},
      {"(OK)", ".F.", "F"},
      {".NOT. OK", ".T.", "T"},
      {"DELETED()", ".F.", "F"},
      {"EOF()", ".F.", "F"},
      {"BOF()", ".F.", "F"},
      {"FOUND()", ".F.", "F"},
  };
  for (const Case& c : cases) {
    CliResult r = Run({"USE log", "GO 2", std::string("? ") + c.expr});
    EXPECT_EQ(r.status, 0) << c.expr << ": " << r.err;
    EXPECT_EQ(r.out, std::string(c.shown) + "\n") << c.expr;
    // The same expression in CSV loses its leading blanks, a logical its dots, and the line ends
    // in CR LF.
    CliResult csv = Run({"--csv", "USE log", "GO 2", std::string("? ") + c.expr});
    EXPECT_EQ(csv.out, std::string(c.csv) + "\r\n") << c.expr;
  }
}

// Skipping past the last of 3 records leaves RECNO() at 4, while skipping back from the first sets
// BOF() and stays on record 1. FOUND() keeps the result of the last SEEK while COUNT walks the
// table, so after a hit COUNT FOR FOUND() counts all 3 records, and without a SEEK none.
TEST_F(CommandsExprTest, RecordStateFunctionsWorkInEveryExpression) {
  struct Case {
    std::vector<std::string> commands;
    std::string out;
  } cases[] = {
      {{"? EOF(), BOF(), RECCOUNT()"}, ".F. .F.          3\n"},
      {{"GO BOTTOM", "SKIP", "? EOF(), RECNO()"}, ".T.          4\n"},
      {{"SKIP -1", "? BOF(), RECNO()"}, ".T.          1\n"},
      {{"COUNT FOR RECNO() < RECCOUNT()"}, "2\n"},
      {{"COUNT FOR FOUND()"}, "0\n"},
      {{"COUNT FOR .NOT. EOF()"}, "3\n"},
      {{"LIST CALL FOR RECNO() = RECCOUNT()"}, "Record#  CALL\n      3 *F5AAA\n"},
      {{"SET FILTER TO RECNO() <> RECCOUNT()", "COUNT"}, "2\n"},
      {{"INDEX ON CALL TO calls", "SEEK 'G4'", "? FOUND(), RECNO()", "COUNT FOR FOUND()",
        "SEEK 'X'", "? FOUND(), EOF()", "? IIF(FOUND(), 'yes', 'no')"},
       ".T.          2\n3\n.F. .T.\nno\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> commands = {"USE log"};
    commands.insert(commands.end(), c.commands.begin(), c.commands.end());
    CliResult r = Run(commands);
    EXPECT_EQ(r.status, 0) << c.commands.back() << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.commands.back();
  }
}

TEST_F(CommandsExprTest, AFunctionNameWithoutParenthesesGetsAHint) {
  struct Case {
    const char* command;
    const char* hint;
  } cases[] = {
      {"? RECNO", "RECNO is a function: write RECNO()"},
      {"? CALL, recno", "RECNO is a function: write RECNO()"},
      {"COUNT FOR FOUND", "FOUND is a function: write FOUND()"},
      {"LIST FOR .NOT. EOF", "EOF is a function: write EOF()"},
      {"? DATE + 1", "DATE is a function: write DATE()"},
  };
  for (const Case& c : cases) {
    CliResult r = Run({"USE log", c.command});
    // The exit status is the error number where that fits, as with 220 below; error 351 is too
    // large for one byte and comes out as 255.
    EXPECT_EQ(r.status, 255) << c.command;
    EXPECT_NE(r.err.find(std::string("Error in expression : ") + c.hint + "\n"), std::string::npos)
        << c.command << ": " << r.err;
  }
  // An unknown name that is no function either gets the plain field error with status text of its
  // own, without the expression error around it.
  CliResult field = Run({"USE log", "? NOPE"});
  EXPECT_EQ(field.err, "Invalid parameter (Error # 220) Field not found: NOPE [?]\n");
}

// At end of file every field is blank, bare or inside an expression, also
// after an index order or a filter took the pointer there.
TEST_F(CommandsExprTest, FieldsAtEndOfFileAreBlankInsideExpressionsToo) {
  // Three ways to the end: past the last record in file order, past it in index order, and a
  // filter that no record passes.
  for (const std::vector<std::string>& to_end : {std::vector<std::string>{"GO BOTTOM", "SKIP"},
                                                 {"INDEX ON CALL TO c", "GO BOTTOM", "SKIP"},
                                                 {"SET FILTER TO CAT = 'NONE'", "GO TOP"}}) {
    std::vector<std::string> args = {"USE log EXCLUSIVE"};
    args.insert(args.end(), to_end.begin(), to_end.end());
    // The brackets make the 8 blanks of CALL visible. A blank logical counts as false, hence .NOT.
    // OK is true.
    args.push_back("? '[' + CALL + ']', TRIM(QTH) == '', DTOS(SEEN) = '        ', .NOT. OK");
    CliResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[        ] .T. .T. .T.\n") << to_end.back();
  }
}

// The caret offset counts from 0 within the expression, not within the command, and marks how far
// the compiler had read rather than the faulty operand. In "CAT $ 1 .OR. OK" the mismatch belongs
// to "$" at 4, yet the caret stands at 11, the closing dot of .OR.; in "CAT +" it is 5, just past
// the end.
TEST_F(CommandsExprTest, CompileErrorShowsACaretWhereItFailed) {
  struct Case {
    std::string command;
    std::string message;
    std::string text;
    size_t caret;
  } cases[] = {
      {"? CAT +", "Syntax error", "CAT +", 5},
      {"? CAT + 1", "PARSER:Type mismatch in expression \"+\"", "CAT + 1", 7},
      {"LIST CALL FOR CAT $ 1 .OR. OK", "PARSER:Type mismatch in expression \"$\"",
       "CAT $ 1 .OR. OK", 11},
      {"COUNT FOR CAT = 'CQ' .AND. NOPE->X", "Syntax error", "CAT = 'CQ' .AND. NOPE->X", 23},
      {"SET FILTER TO UPPER(PWR)", "PARSER:Type mismatch in function \"UPPER\"", "UPPER(PWR)", 9},
  };
  for (const Case& c : cases) {
    CliResult r = Run({"USE log", c.command});
    EXPECT_EQ(r.status, 255) << c.command;
    // The expression and the caret line are both indented by two blanks; the caret lines up only
    // while these stay equal.
    EXPECT_EQ(r.err, "Undefined error (Error # 351) Error in expression : " + c.message + "\n  " +
                         c.text + "\n  " + std::string(c.caret, ' ') + "^\n [AssignExpr]\n")
        << c.command;
  }
}

// Headings repeat the expressions as typed, and a star before the first column marks a deleted
// record. DISPLAY FOR tests the current record alone, so the last command prints a heading without
// rows although OK is true in records 1 and 3.
TEST_F(CommandsExprTest, ListAndDisplayWithExpressionsAndConditions) {
  CliResult r = Run({"USE log", "LIST CALL, PWR * 2, UPPER(QTH) FOR CAT = 'CQ'", "GO 2",
                     "DISPLAY CALL, SEEN, OK, PWR", "LIST FOR PWR > 6", "DISPLAY FOR OK"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Record#  CALL     PWR * 2       UPPER(QTH)\n"
            "      1  DL1ABC           20.00 BERLIN\n"
            "      3 *F5AAA            10.00 PARIS\n"
            "Record#  CALL     SEEN     OK  PWR\n"
            "      2  G4XYZ    02/29/00 .F.  100.5\n"
            "Record#  CALL     CAT        QTH          PWR    SEEN     OK\n"
            "      1  DL1ABC   CQ         Berlin         10.0 01/02/98 .T.\n"
            "      2  G4XYZ    MUGSHOT    London        100.5 02/29/00 .F.\n"
            "Record#  CALL     CAT        QTH          PWR    SEEN     OK\n");  // record 2 fails

  // In CSV, LIST adds the columns recno and deleted in place of the star, while ? prints values
  // without a heading.
  CliResult csv =
      Run({"--csv", "USE log", "? CALL, 'a,b', PWR + 1", "LIST CALL, PWR FOR RECNO() > 1"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "DL1ABC,\"a,b\",11.00\r\n"
            "recno,deleted,CALL,PWR\r\n"
            "2,F,G4XYZ,100.5\r\n"
            "3,T,F5AAA,5.0\r\n");
}

// "==" compares the padding too, so the 10 wide CAT never equals 'CQ' and the count is 0, while
// "=" matches the beginning and finds 2. SET DELETED ON then hides record 3, leaving 1; clearing
// the filter gives 2, not 3, because the deleted setting stays on.
TEST_F(CommandsExprTest, CountAndFilter) {
  CliResult r = Run({"USE log", "COUNT", "COUNT FOR PWR > 6", "COUNT FOR CAT == 'CQ'",
                     "SET FILTER TO CAT = 'CQ'", "COUNT", "LIST CALL", "SET DELETED ON", "COUNT",
                     "SET FILTER TO", "COUNT"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "3\n2\n0\n2\n"
            "Record#  CALL\n      1  DL1ABC\n      3 *F5AAA\n"
            "1\n2\n");
}

TEST_F(CommandsExprTest, ConditionMustBeLogical) {
  // CALL compiles without error; it is COUNT that refuses the character value, so the status is
  // 220 and not the 255 of a compile error.
  CliResult r = Run({"USE log", "COUNT FOR CALL"});
  EXPECT_EQ(r.status, 220);
  EXPECT_EQ(r.err, "Invalid parameter (Error # 220) Not a logical condition: CALL [COUNT]\n");
}

TEST_F(CommandsExprTest, ReplaceWithExpressions) {
  // The "-" operator moves trailing blanks to the end: "G4XYZ   " - 'X' gives "G4XYZX" and three
  // blanks, 9 characters, of which the field keeps 8. 12/31/1999 is taken as a date, not as two
  // divisions. 12345.6 needs 7 characters and PWR has 6, so the last command fails, but the
  // replacements before it stay.
  CliResult r =
      Run({"USE log",
           "REPLACE QTH WITH UPPER(TRIM(QTH)) + '!', PWR WITH PWR * 3, SEEN WITH SEEN + 30, "
           "OK WITH .NOT. OK",
           "DISPLAY", "GO 2", "REPLACE SEEN WITH 12/31/1999, CALL WITH CALL - 'X'", "? SEEN, CALL",
           "REPLACE PWR WITH 12345.6"});
  EXPECT_EQ(r.status, 220) << r.err;
  EXPECT_EQ(r.err, "Invalid parameter (Error # 220) Value does not fit PWR (12345.6) [REPLACE]\n");
  EXPECT_EQ(r.out,
            "Record#  CALL     CAT        QTH          PWR    SEEN     OK\n"
            "      1  DL1ABC   CQ         BERLIN!        30.0 02/01/98 .F.\n"
            "12/31/99 G4XYZX  \n");
  // The changes are in the file, dates with their century; record 2's PWR
  // kept its value.
  std::string bytes = testing::ReadFileBytes(dir_.File("log.dbf"));
  // The header is 32 bytes, six field descriptors of 32 and one end byte, 225 in all. A record is
  // 46 bytes, the first being its deletion mark, so QTH of record 1 starts at 225 + 1 + 8 + 10 =
  // 244. These sums must follow the field list in LogBytes.
  const size_t header = 32 * 7 + 1, rec_len = 1 + 8 + 10 + 12 + 6 + 8 + 1;
  EXPECT_EQ(bytes.substr(header + 1 + 8 + 10, 12 + 6 + 8 + 1), "BERLIN!       30.019980201F");
  EXPECT_EQ(bytes.substr(header + rec_len + 1, 8), "G4XYZX  ");
  EXPECT_EQ(bytes.substr(header + rec_len + 1 + 8 + 10 + 12, 6 + 8), " 100.519991231");

  CliResult bad = Run({"USE log", "REPLACE PWR WITH 'x'"});
  EXPECT_EQ(bad.status, 220);
  EXPECT_EQ(bad.err, "Invalid parameter (Error # 220) Type mismatch: PWR WITH 'x' [REPLACE]\n");
  CliResult nofield = Run({"USE log", "REPLACE NOPE WITH 1"});
  EXPECT_EQ(nofield.err, "Invalid parameter (Error # 220) Field not found: NOPE [REPLACE]\n");
}

// With the century setting off, dates are shown with two-digit years; the
// file keeps every date's century all the same, the date written and the
// dates of the fields a REPLACE leaves alone.
TEST_F(CommandsExprTest, ReplaceKeepsTheCenturyOfEveryDate) {
  // The replacements of CALL and PWR come after those of the dates on purpose: they rewrite
  // records whose SEEN lies outside the 1900s, where a date passed through its two-digit form
  // would lose its century.
  CliResult r = Run({"USE log", "REPLACE SEEN WITH 01/02/1898", "GO 2",
                     "REPLACE SEEN WITH CTOD('06/06/2105') + 1", "REPLACE CALL WITH 'G0ABC'",
                     "GO 1", "REPLACE PWR WITH 1.5", "? SEEN"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The output looks the same for 1898 as for the 1998 the record began with, so only the stored
  // bytes below can prove the century.
  EXPECT_EQ(r.out, "01/02/98\n");
  std::string bytes = testing::ReadFileBytes(dir_.File("log.dbf"));
  const size_t header = 32 * 7 + 1, rec_len = 1 + 8 + 10 + 12 + 6 + 8 + 1;
  const size_t seen = 1 + 8 + 10 + 12 + 6;
  EXPECT_EQ(bytes.substr(header + seen, 8), "18980102");
  EXPECT_EQ(bytes.substr(header + rec_len + seen, 8), "21050607");
  EXPECT_EQ(bytes.substr(header + rec_len + 1, 8), "G0ABC   ");
}

TEST_F(CommandsExprTest, SearchAndContinue) {
  // Letter case is ignored and the quotes are optional. SEARCH starts at the top, so 'cq' finds
  // record 1 after the search for lon had passed it; CONTINUE goes on behind the last hit. A miss
  // is no error and leaves the pointer on the last hit, which is why CALL then prints F5AAA.
  CliResult r = Run({"USE log", "SEARCH lon", "CONTINUE", "SEARCH 'cq'", "CONTINUE", "CONTINUE",
                     "? CALL", "SEARCH F5", "? RECNO()"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Where the search stopped is a status line; standard output holds data.
  EXPECT_EQ(r.out, "F5AAA   \n         3\n");
  EXPECT_EQ(r.err,
            "Record = 2 (QTH)\nNot found\n"
            "Record = 1 (CAT)\nRecord = 3 (CAT)\nNot found\n"
            "Record = 3 (CALL)\n");
  // A search is not remembered between runs, so CONTINUE has nothing to resume here.
  CliResult none = Run({"USE log", "CONTINUE"});
  EXPECT_EQ(none.status, 220);
  EXPECT_EQ(none.err, "Invalid parameter (Error # 220) No SEARCH to continue [CONTINUE]\n");
}

TEST_F(CommandsExprTest, MemoFieldsTakeAndShowTextThroughExpressions) {
  // Memo text prints at its own length, without padding. The second text is shorter than the
  // first, so any rest of the old one would show up after "second".
  CliResult r = Run({"CREATE m (call C 8, note M)", "USE m", "APPEND BLANK",
                     "REPLACE CALL WITH 'DL1ABC', NOTE WITH REPLICATE('x', 10) + ' and more'",
                     "? NOTE", "? CALL, NOTE", "REPLACE NOTE WITH 'second'", "? NOTE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "xxxxxxxxxx and more\nDL1ABC   xxxxxxxxxx and more\nsecond\n");
  // A memo value is taken by no function or operator.
  CliResult bad = Run({"USE m", "? LEN(NOTE)"});
  EXPECT_EQ(bad.status, 255);
  EXPECT_NE(bad.err.find("PARSER:Type mismatch in function \"LEN\""), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace kelvane
