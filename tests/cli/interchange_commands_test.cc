// COPY TO, APPEND FROM, COPY MEMO and APPEND MEMO of kelvane-db: the real
// binary on real files, every kind of file both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/cli/people_table.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

using testing::PeopleBytes;

// Runs the kelvane-db binary on copies between tables, text files and memos, and compares the
// files it leaves byte for byte or by what LIST then prints. The fixture puts a people.dbf of
// three records into a new folder before each test. One Run is one process: its commands share the
// open table and the record pointer, while a later Run sees just what is on disk. Data is expected
// on standard output, counts and errors on the error output.
class InterchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(dir_.File("people.dbf"), PeopleBytes()); }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(dir_.path(), args); }
  std::string File(const char* name) { return ReadFileBytes(dir_.File(name)); }
  TempDir dir_;
};

// CSV comes out in UTF-8 with trimmed texts, dashed dates and doubled quotes. SDF and DELIMITED
// keep the code page byte 84 hex and write dates as eight digits. SDF pads to the field widths, so
// a full line is 10 + 8 + 1 + 8 = 27 bytes before its line end. DELIMITED leaves quotes inside a
// text single.
TEST_F(InterchangeTest, CopyToWritesEachKindAsDbaseDoes) {
  struct Case {
    const char* command;
    const char* file;
    std::string bytes;
  } cases[] = {
      {"COPY TO out TYPE CSV", "out.csv",
       "NAME,BORN,OK,AMOUNT\r\n"
       "Alice,1998-01-02,T,12.50\r\n"
       "\"Bob, \"\"B\"\"\",,F,-3.00\r\n"
       "J\xC3\xA4ger,2000-02-29,T,12345.67\r\n"},
      {"COPY TO out SDF", "out.txt",
       "Alice     19980102T   12.50\r\n"
       "Bob, \"B\"          F   -3.00\r\n"
       "J\x84ger     20000229T12345.67\r\n"},
      {"COPY TO out.txt FIELDS name FOR ok TYPE SDF", "out.txt", "Alice     \r\nJ\x84ger     \r\n"},
      {"COPY TO out DELIMITED", "out.txt",
       "\"Alice\",19980102,T,12.50\r\n"
       "\"Bob, \"B\"\",,F,-3.00\r\n"
       "\"J\x84ger\",20000229,T,12345.67\r\n"},
      {"COPY TO out FIELDS amount, name DELIMITED WITH |", "out.txt",
       "12.50,|Alice|\r\n-3.00,|Bob, \"B\"|\r\n12345.67,|J\x84ger|\r\n"},
      {"COPY TO out FOR amount < 0 TYPE DELIMITED", "out.txt", "\"Bob, \"B\"\",,F,-3.00\r\n"},
      {"COPY TO out FIELDS name, amount FOR RECNO() = 1 DELIMITED WITH BLANK", "out.txt",
       "Alice 12.50\r\n"},
  };
  // Several cases write out.txt, and COPY TO refuses a file that exists, so the previous result
  // has to go before the next run.
  for (const Case& c : cases) {
    ::unlink(dir_.File(c.file).c_str());
    CliResult r = Run({"USE people", c.command});
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, "") << "standard output holds data only";
    EXPECT_EQ(File(c.file), c.bytes) << c.command;
  }
  // The last case left its out.txt in place, so this copy meets an existing file.
  CliResult again = Run({"USE people", "COPY TO out.txt SDF"});
  EXPECT_EQ(again.status, 220) << "an existing file is never replaced";
  EXPECT_NE(again.err.find("File already exists"), std::string::npos) << again.err;
}

// The hard row is Bob's in DELIMITED: his text holds a comma and undoubled quotes, and the reader
// has to get past them to the closing quote.
TEST_F(InterchangeTest, CsvAndTextFilesComeBackThroughAppendFrom) {
  for (const char* kind : {"TYPE CSV", "SDF", "DELIMITED", "DELIMITED WITH |"}) {
    ::unlink(dir_.File("out.csv").c_str());
    ::unlink(dir_.File("out.txt").c_str());
    ::unlink(dir_.File("back.dbf").c_str());
    // COPY TO adds the extension itself, while APPEND FROM is given the full name here.
    const std::string ext = std::string(kind) == "TYPE CSV" ? "out.csv" : "out.txt";
    // CREATE leaves its table closed, so people can be opened as the source; USE back then takes
    // its place as the target.
    CliResult r = Run({"CREATE back (name C 10, born D, ok L, amount N 8 2)", "USE people",
                       std::string("COPY TO out ") + kind, "USE back",
                       "APPEND FROM " + ext + " " + kind, "LIST"});
    EXPECT_EQ(r.status, 0) << kind << ": " << r.err;
    // The second record comes back without its deletion mark, since the text files carry field
    // values but no mark.
    EXPECT_EQ(r.out,
              "Record#  NAME       BORN     OK  AMOUNT\n"
              "      1  Alice      01/02/98 .T.    12.50\n"
              "      2  Bob, \"B\"     /  /   .F.    -3.00\n"
              "      3  J\xC3\xA4ger      02/29/00 .T. 12345.67\n")
        << kind;
    EXPECT_NE(r.err.find("3 records copied\n3 records added\n"), std::string::npos) << r.err;
  }
}

TEST_F(InterchangeTest, AppendFromReportsRowsThatDoNotFitAndStoresTheRest) {
  // Columns are matched to fields by the header's names, so their order may differ and "extra",
  // which has no field, is ignored. The three rows that fit also cover three date forms for one
  // day, a quoted number and "y" as a logical.
  WriteFileBytes(dir_.File("in.csv"),
                 "amount,name,born,ok,extra\r\n"
                 "1.5,good,2001-02-03,T,x\r\n"
                 "abc,badnumber,,,\r\n"
                 "123456789,toowide,,,\r\n"
                 "1,baddate,2001-02-30,,\r\n"
                 "1,badlogical,,maybe,\r\n"
                 "1,much too long a name,,,\r\n"
                 "1,\xE2\x82\xAC"
                 "uro,,,\r\n"
                 "1,too,many,,,,\r\n"
                 "\"2\",\"two, \"\"2\"\"\",20010203,y,\r\n"
                 "-0.25,last,02/03/01,F,\r\n");
  CliResult r = Run({"CREATE t (name C 10, born D, ok L, amount N 8 2)", "USE t",
                     "APPEND FROM in TYPE CSV", "LIST"});
  EXPECT_EQ(r.status, 220);
  EXPECT_EQ(r.err,
            "line 3: AMOUNT is not a number: abc (not stored)\n"
            "line 4: 123456789 does not fit AMOUNT (8,2) (not stored)\n"
            "line 5: BORN is not a date: 2001-02-30 (not stored)\n"
            "line 6: OK is not a logical (T or F): maybe (not stored)\n"
            "line 7: the text of NAME is longer than 10 characters (not stored)\n"
            "line 8: The character \"\xE2\x82\xAC\" cannot be stored in code page 437 [APPEND "
            "FROM] (not stored)\n"
            "line 9: 7 values for 5 columns (not stored)\n"
            "3 records added\n"
            "Invalid parameter (Error # 220) 7 rows not stored [APPEND FROM]\n");
  EXPECT_EQ(r.out, "") << "nothing runs after the error";
  // A new process reads the table from disk, which shows that the stored rows outlast the failed
  // command.
  CliResult list = Run({"USE t", "LIST"});
  EXPECT_EQ(list.out,
            "Record#  NAME       BORN     OK  AMOUNT\n"
            "      1  good       02/03/01 .T.     1.50\n"
            "      2  two, \"2\"   02/03/01 .T.     2.00\n"
            "      3  last       02/03/01 .F.    -0.25\n");
}

// Order, width and decimals may differ between the tables: 12.50 becomes 12.500 in N 10 3. Bob's
// -3.00 fails the condition, so his eight characters never meet the C 5 field.
TEST_F(InterchangeTest, AppendFromATableTakesTheFieldsOfTheSameNameAndTheCondition) {
  CliResult r = Run({"CREATE few (amount N 10 3, name C 5)", "USE few",
                     "APPEND FROM people FOR amount > 0", "LIST"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Record#  AMOUNT     NAME\n"
            "      1      12.500 Alice\n"
            "      2   12345.670 J\xC3\xA4ger\n");
  EXPECT_EQ(r.err, "2 records added\n");

  // Even the shortest names have five characters, so no record fits. Messages count records
  // instead of lines when the source is a table.
  CliResult tiny = Run({"CREATE tiny (name C 4)", "USE tiny", "APPEND FROM people"});
  EXPECT_EQ(tiny.status, 220);
  EXPECT_EQ(tiny.err,
            "record 1: the text of NAME is longer than 4 characters (not stored)\n"
            "record 2: the text of NAME is longer than 4 characters (not stored)\n"
            "record 3: the text of NAME is longer than 4 characters (not stored)\n"
            "0 records added\n"
            "Invalid parameter (Error # 220) 3 rows not stored [APPEND FROM]\n");
}

TEST_F(InterchangeTest, CopyToATableKeepsTheBytesAndTheMemos) {
  // 700 characters push the memo past one 512-byte block of the memo file.
  const std::string longer(700, 'x');
  WriteFileBytes(dir_.File("long.txt"), "first line\n" + longer + "\nJ\xC3\xA4ger\n");
  // The copy is opened before COPY MEMO runs, so back.txt comes from copy.dbt and not from the
  // memo file of log.
  CliResult r = Run({"CREATE log (call C 6, note M)", "USE log", "APPEND BLANK",
                     "REPLACE call WITH 'DL1ABC'", "APPEND MEMO note FROM long.txt", "APPEND BLANK",
                     "REPLACE call WITH 'G4XYZ', note WITH 'short'", "COPY TO copy FOR call <> 'X'",
                     "USE copy", "GO 1", "COPY MEMO note TO back.txt", "GO 2", "? note", "LIST"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(File("back.txt"), File("long.txt")) << "the whole memo, line ends as in the file";
  EXPECT_EQ(r.out,
            "short\n"
            "Record#  CALL   NOTE\n"
            "      1  DL1ABC Memo\n"
            "      2  G4XYZ  Memo\n");
  // Inside the memo file lines end in CR LF, the umlaut is a code page byte and 1A hex ends the
  // text. Both conversions are undone on the way out, which is why back.txt equals long.txt.
  const std::string dbt = File("copy.dbt");
  EXPECT_NE(dbt.find("first line\r\n" + longer + "\r\nJ\x84ger\r\n\x1A"), std::string::npos);
}

TEST_F(InterchangeTest, MemoTextsOfAnyLengthGoInAndOut) {
  std::string text;
  // 40 lines of 98 or 99 bytes make 3950 bytes, so the memo spans several blocks.
  for (int i = 0; i < 40; ++i)
    text += "line " + std::to_string(i) + " " + std::string(90, 'a' + i % 26) + "\n";
  WriteFileBytes(dir_.File("memo.txt"), text);
  WriteFileBytes(dir_.File("more.txt"), "and more\n");
  // Without OVERWRITE the file's text is added to the end of the memo; with it the old text goes.
  // The three exports need different names because COPY MEMO refuses an existing file.
  CliResult r = Run({"CREATE m (note M)", "USE m", "APPEND BLANK", "APPEND MEMO note FROM memo.txt",
                     "COPY MEMO note TO one.txt", "APPEND MEMO note FROM more.txt",
                     "COPY MEMO note TO two.txt", "APPEND MEMO note FROM more.txt OVERWRITE",
                     "COPY MEMO note TO three.txt", "? note"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(File("one.txt"), text);
  EXPECT_EQ(File("two.txt"), text + "and more\n");
  EXPECT_EQ(File("three.txt"), "and more\n");
  // The first line end belongs to the memo, the second is the one that ? adds.
  EXPECT_EQ(r.out, "and more\n\n") << "? shows the whole memo";

  // one.txt still exists from the run above, and missing.txt was not written.
  struct Bad {
    const char* command;
    const char* message;
  } bad[] = {
      {"APPEND MEMO nope FROM memo.txt", "Memo field not found: nope"},
      {"COPY MEMO note TO one.txt", "File already exists"},
      {"APPEND MEMO note FROM missing.txt", "Cannot read"},
      {"APPEND MEMO note memo.txt", "Syntax: APPEND MEMO <field> FROM <file>"},
  };
  for (const Bad& b : bad) {
    CliResult e = Run({"USE m", b.command});
    EXPECT_NE(e.status, 0) << b.command;
    EXPECT_NE(e.err.find(b.message), std::string::npos) << b.command << ": " << e.err;
  }
}

}  // namespace
}  // namespace kelvane
