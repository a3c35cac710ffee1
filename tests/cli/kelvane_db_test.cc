// The kelvane-db tool, run as a real process on real files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/dates.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/cli/people_table.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

using testing::Dbf2;
using testing::RunCliOnTerminal;

using testing::PeopleBytes;

// Runs the kelvane-db binary with commands given as arguments, through a pipe or on a terminal,
// and checks its exit status, standard output and error output. The fixture supplies the same
// three-record people.dbf for each test, and the constants here hold its listing lines, from which
// many expected outputs are put together. Work areas, settings and record pointers last for one
// process, so a test that needs them keeps its commands in one Run. Files stay in the folder
// between the runs of a test.
const char kListHeader[] = "Record#  NAME       BORN     OK  AMOUNT\n";
const char kAlice[] = "      1  Alice      01/02/98 .T.    12.50\n";
// The asterisk before the name is the deletion mark; the blank date prints as bare slashes.
const char kBob[] = "      2 *Bob, \"B\"     /  /   .F.    -3.00\n";
const char kJaeger[] = "      3  J\xC3\xA4ger      02/29/00 .T. 12345.67\n";

class KelvaneDbTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFileBytes(dir_.File("people.dbf"), PeopleBytes()); }
  // An element of args is an option or one whole command line. When args holds no command, the
  // tool reads its commands from input instead. The strings in env have the form NAME=value.
  CliResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::vector<std::string>& env = {}) {
    return RunCli(dir_.path(), args, input, env);
  }
  TempDir dir_;
};

TEST_F(KelvaneDbTest, ListShowsEveryRecordWithDeletionMarks) {
  CliResult r = Run({"USE people", "LIST"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kListHeader) + kAlice + kBob + kJaeger);
}

// With the deleted record hidden, SKIP from record 1 lands on 3; once the setting is off again,
// the same two moves stop at 2. The ? command prints a text at its full field width of 10, hence
// the trailing blanks.
TEST_F(KelvaneDbTest, SetDeletedOnHidesDeletedRecordsFromListAndSkip) {
  CliResult r = Run({"USE people", "SET DELETED ON", "LIST", "GO TOP", "SKIP", "? name",
                     "SET DELETED OFF", "GO TOP", "SKIP", "? name"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            std::string(kListHeader) + kAlice + kJaeger + "J\xC3\xA4ger     \nBob, \"B\"  \n");
}

// LIST and DISPLAY each write their own header line. The deletion mark becomes a column of T or F,
// and a blank date becomes an empty value. Dates keep the display form here, unlike the dashed
// form of COPY TO with TYPE CSV.
TEST_F(KelvaneDbTest, CsvOutputQuotesAndTrims) {
  CliResult r = Run({"--csv", "USE people", "LIST", "GO 3", "DISPLAY"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "recno,deleted,NAME,BORN,OK,AMOUNT\r\n"
            "1,F,Alice,01/02/98,T,12.50\r\n"
            "2,T,\"Bob, \"\"B\"\"\",,F,-3.00\r\n"
            "3,F,J\xC3\xA4ger,02/29/00,T,12345.67\r\n"
            "recno,deleted,NAME,BORN,OK,AMOUNT\r\n"
            "3,F,J\xC3\xA4ger,02/29/00,T,12345.67\r\n");
}

// The pointer goes 3, 2, 1, 2, 3 and then past the last record. That last step is no error; a
// DISPLAY there has no record to show.
TEST_F(KelvaneDbTest, NavigationCommandsMoveTheRecordPointer) {
  CliResult r = Run({"USE people", "GO BOTTOM", "? name", "SKIP -1", "? name", "GO TOP", "? name",
                     "GO 2", "DISPLAY", "SKIP 1", "? name, born", "SKIP", "DISPLAY"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string("J\xC3\xA4ger     \nBob, \"B\"  \nAlice     \n") + kListHeader +
                       kBob + "J\xC3\xA4ger      02/29/00\n" +
                       kListHeader);  // at end of file: the header only
}

TEST_F(KelvaneDbTest, KeywordsInAnyCaseAndAbbreviatedToFourLetters) {
  const std::string want = std::string(kListHeader) + kAlice + kBob + kJaeger;
  for (const char* list : {"LIST", "list", "List"}) {
    for (const char* use : {"USE people", "use people"}) {
      CliResult r = Run({use, list});
      EXPECT_EQ(r.status, 0) << use << " / " << list << ": " << r.err;
      EXPECT_EQ(r.out, want) << list;
    }
  }
  struct Case {
    const char *spelling, *canonical;
  } same[] = {
      {"disp stru", "DISPLAY STRUCTURE"},
      {"DISPL STRUCTU", "DISPLAY STRUCTURE"},
      {"go bott", "GO BOTTOM"},
      {"Go Top", "GO TOP"},
      {"SELE 1", "SELECT 1"},
      {"set dele on", "SET DELETED ON"},
      {"?name", "? name"},
      {"? NAME ,  AMOUNT", "? name, amount"},
      {"skip", "SKIP 1"},
      {"disp", "DISPLAY"},
  };
  // Both spellings start from record 3, and the closing DISPLAY shows where the pointer ended. A
  // spelling that is accepted but moves differently is therefore caught: "Go Top" must end at 1,
  // and "skip" past the end.
  for (const Case& c : same) {
    CliResult a = Run({"USE people", "GO 3", c.spelling, "DISPLAY"});
    CliResult b = Run({"USE people", "GO 3", c.canonical, "DISPLAY"});
    EXPECT_EQ(a.status, 0) << c.spelling << ": " << a.err;
    EXPECT_EQ(a.out, b.out) << c.spelling;
  }
  // Shorter than four letters (for keywords that long) is no command.
  for (const char* tooShort : {"LIS", "dis", "SEL 1", "qui", "CLO ALL"}) {
    CliResult r = Run({"USE people", tooShort});
    EXPECT_EQ(r.status, 220) << tooShort;
    EXPECT_NE(r.err.find("Unknown command"), std::string::npos) << tooShort << ": " << r.err;
  }
  // GO itself is recognised, but BOT is too short for BOTTOM and falls through to being read as a
  // record number, so the message differs from the ones above.
  CliResult bot = Run({"USE people", "GO BOT"});  // GO with a word that is no record number
  EXPECT_EQ(bot.status, 220);
  EXPECT_NE(bot.err.find("Not a record number: BOT [GO]"), std::string::npos) << bot.err;
}

// The total is one more than the sum of the widths: 10 + 8 + 1 + 8 = 27, plus the byte for the
// deletion mark.
TEST_F(KelvaneDbTest, DisplayStructureDescribesTheTable) {
  CliResult r = Run({"USE people", "DISPLAY STRUCTURE"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Structure for database: " + dir_.File("people.dbf") +
                       "\n"
                       "Number of data records:       3\n"
                       "Date of last update   : 07/04/98\n"
                       "Field  Field Name  Type       Width    Dec\n"
                       "    1  NAME        Character     10\n"
                       "    2  BORN        Date           8\n"
                       "    3  OK          Logical        1\n"
                       "    4  AMOUNT      Numeric        8      2\n"
                       "** Total **                             28\n");
}

// The older file type has a header layout of its own, so date, record count and record data are
// each checked.
TEST_F(KelvaneDbTest, DisplayStructureReadsTheUpdateDateOfADbase2File) {
  Dbf2 t;
  t.fields = {{"CALL", 'C', 6}};
  t.records = {Record({"DL1ABC"})};
  testing::WriteFileBytes(dir_.File("old.dbf"), t.Bytes());
  CliResult r = Run({"USE old", "DISPLAY STRUCTURE", "LIST"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Date of last update   : 07/04/85\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Number of data records:       1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("      1  DL1ABC\n"), std::string::npos) << r.out;
}

// The country setting reaches the tool through its environment and changes the order and separator
// of dates as well as the decimal sign: 07/04/98 becomes 04.07.98 and 12.50 becomes 12,50.
TEST_F(KelvaneDbTest, CountrySettingsShapeDatesAndNumbers) {
  CliResult r = Run({"USE people", "DISPLAY", "DISPLAY STRUCTURE"}, "", {"COUNTRY=049"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Cutting at "Structure" leaves the output of DISPLAY alone.
  EXPECT_EQ(r.out.substr(0, r.out.find("Structure")),
            std::string(kListHeader) + "      1  Alice      02.01.98 .T.    12,50\n");
  EXPECT_NE(r.out.find("Date of last update   : 04.07.98\n"), std::string::npos) << r.out;
}

TEST_F(KelvaneDbTest, CreateWritesAnEmptyTableAndLeavesItClosed) {
  // Field names are given in lower case and one type is spelled out as "logical"; the header must
  // hold upper-case names and one-letter types.
  CliResult r = Run({"CREATE log (call C 10, qso D, ok logical, power N 6 1, note M)", "DISPLAY"});
  EXPECT_EQ(r.status, 215) << "the created table is not open";
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("No database in use (Error # 215)"), std::string::npos) << r.err;

  const std::string bytes = testing::ReadFileBytes(dir_.File("log.dbf"));
  // The checks below index into the header directly, so a shorter file has to end the test here.
  ASSERT_GE(bytes.size(), 32u * 6 + 1);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0x83) << "a memo field makes version 0x83";
  // Bytes 4 to 7 are the record count. The length 4 is passed because a string built from the
  // literal alone would stop at its first zero byte.
  EXPECT_EQ(bytes.substr(4, 4), std::string("\0\0\0\0", 4));
  // The header length is stored low byte first: 32 bytes, five field descriptors of 32 and one end
  // byte make 193.
  EXPECT_EQ(static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8, 32 * 6 + 1);
  // The record length is the deletion mark plus the field widths, 36 in total; a memo field takes
  // 10 bytes.
  EXPECT_EQ(static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8,
            1 + 10 + 8 + 1 + 6 + 10);
  // Descriptors start at byte 32 and follow every 32 bytes, with the name at offset 0, the type at
  // 11, the length at 16 and the decimals at 17. POWER is the fourth, so its length is at 128 +
  // 16.
  EXPECT_EQ(bytes.substr(32, 4), "CALL");
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(bytes.substr(64 + 11, 1), "D");
  EXPECT_EQ(bytes.substr(96, 2), "OK");
  EXPECT_EQ(bytes[96 + 11], 'L');
  EXPECT_EQ(static_cast<uint8_t>(bytes[128 + 16]), 6);
  EXPECT_EQ(static_cast<uint8_t>(bytes[128 + 17]), 1);
  EXPECT_EQ(bytes[160 + 11], 'M');
  EXPECT_TRUE(testing::ReadFileBytes(dir_.File("log.dbt")).size() > 0) << "memo file beside it";

  CliResult s = Run({"USE log", "DISPLAY STRUCTURE", "LIST"});
  EXPECT_EQ(s.status, 0) << s.err;
  // DisplayText runs in the test's own process, so the engine state here is set to the date form
  // that the tool printed: month first, year in two digits.
  Eng().DateFormat = 0;
  Eng().CenturyOn = false;
  EXPECT_NE(s.out.find("Date of last update   : " + DisplayText(TodayDate())), std::string::npos)
      << s.out;
  EXPECT_NE(s.out.find("Number of data records:       0\n"), std::string::npos);
  EXPECT_NE(s.out.find("    4  POWER       Numeric        6      1\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("    5  NOTE        Memo          10\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("Record#  CALL       QSO      OK  POWER  NOTE\n"), std::string::npos)
      << s.out;
}

// File names and field names are compared without regard to case: PEOPLE.DBF meets people.dbf, and
// field A repeats a. A number needs room beside its decimals, so N 5 5 is refused.
TEST_F(KelvaneDbTest, CreateRefusesFaultyDefinitionsAndNeverReplacesATable) {
  const std::string before = testing::ReadFileBytes(dir_.File("people.dbf"));
  struct Case {
    const char *command, *message;
  } cases[] = {
      {"CREATE people (x C 5)", "File already exists"},
      {"CREATE PEOPLE.DBF (x C 5)", "File already exists"},
      {"CREATE t", "Missing field list"},
      {"CREATE t (a C 5", "Missing \")\""},
      {"CREATE t (a C 5) extra", "Unexpected text after the field list"},
      {"CREATE (a C 5)", "Missing file name"},
      {"CREATE t (a X 5)", "Invalid field type X"},
      {"CREATE t (a C)", "Missing length of a"},
      {"CREATE t (a C 0)", "Invalid length 0"},
      {"CREATE t (a C 256)", "Invalid length 256"},
      {"CREATE t (a C five)", "Invalid length five"},
      {"CREATE t (a N 5 5)", "Invalid decimals 5"},
      {"CREATE t (a C 5 2)", "Decimals given for field a"},
      {"CREATE t (abcdefghijk C 5)", "Field name longer than 10 characters"},
      {"CREATE t (a C 5, A N 3)", "Field name used twice: A"},
      {"CREATE t (a C 5,)", "Missing field name"},
      {"CREATE t (a)", "Missing field type"},
      {"CREATE t (a C 5 0 9)", "Unexpected text in field a"},
  };
  for (const Case& c : cases) {
    CliResult r = Run({c.command});
    EXPECT_EQ(r.status, 220) << c.command;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.command << ": " << r.err;
    EXPECT_NE(r.err.find("[CREATE]"), std::string::npos) << r.err;
    // The cases share the name t, so a table left behind by a refused definition would also turn
    // later messages into "File already exists".
    EXPECT_FALSE(testing::ReadFileBytes(dir_.File("t.dbf")).size() > 0) << c.command;
  }
  EXPECT_EQ(testing::ReadFileBytes(dir_.File("people.dbf")), before);
}

// The exit status is the number of the error. Most cases put the fault before a command that would
// print something, or after one that did: the "Alice" written before GO 99 must remain, and
// nothing may follow it. With GO BOTTOM, the first SKIP passes the last record without an error
// and the second one fails with 212.
TEST_F(KelvaneDbTest, TheFirstErrorEndsABatchWithItsCodeInTheFatalMessageForm) {
  struct Case {
    std::vector<std::string> commands;
    int status;
    std::string err;  // the whole error output; "" = only check that it is not empty
    std::string out;
  } cases[] = {
      {{"USE nothere", "HELP"},
       2,
       "File not found (Error # 2) Failure to open " + dir_.File("nothere.dbf") +
           " [USE/OpenDbf]\n",
       ""},
      {{"FROBNICATE now", "HELP"},
       220,
       "Invalid parameter (Error # 220) Unknown command: FROBNICATE [kelvane-db]\n",
       ""},
      {{"USE people", "GO 9", "? name"}, 212, "", ""},
      {{"USE people", "GO TOP", "? name", "GO 99", "? name"},
       212,
       "Request beyond range (Error # 212) Invalid record number = 99 Database \"" +
           dir_.File("people.dbf") + "\" [GO]\n",
       "Alice     \n"},
      {{"LIST"}, 215, "", ""},
      {{"USE people", "SKIP x"},
       220,
       "Invalid parameter (Error # 220) Not a number: x [SKIP]\n",
       ""},
      {{"USE people", "SET DELETED maybe"}, 220, "", ""},
      {{"USE people", "GO BOTTOM", "SKIP", "SKIP"}, 212, "", ""},
      {{"SELECT 34"}, 220, "", ""},
      {{"SELECT nosuch"},
       220,
       "Invalid parameter (Error # 220) Alias not found: nosuch [SELECT]\n",
       ""},
      {{"USE people", "DISPLAY STRUCTURE now"},
       220,
       "Invalid parameter (Error # 220) Unexpected text: now [DISPLAY STRUCTURE]\n",
       ""},
      {{"USE people", "LIST all"},
       220,
       "Invalid parameter (Error # 220) Unexpected text: all [LIST]\n",
       ""},
  };
  for (const Case& c : cases) {
    CliResult r = Run(c.commands);
    EXPECT_EQ(r.status, c.status) << c.commands.back() << ": " << r.err;
    if (c.err.empty()) {
      EXPECT_NE(r.err, "") << c.commands.back();
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, c.out) << "nothing after the error runs: " << c.commands.back();
  }
}

// An area keeps its own table and pointer while another is selected: calls was left at record 2,
// so coming back prints G4XYZ. The alias defaults to the file name and is found in any case.
// SELECT 0 moves to an unused area, where opening people again fails with 214 because area 1 still
// holds it.
TEST_F(KelvaneDbTest, WorkAreasByNumberAndAlias) {
  testing::WriteFileBytes(dir_.File("calls.dbf"), [] {
    Dbf3 t;
    t.fields = {{"CALL", 'C', 6}};
    t.records = {Record({"DL1ABC"}), Record({"G4XYZ "})};
    return t.Bytes();
  }());
  CliResult r = Run({"USE people ALIAS folk", "SELECT 2", "USE calls", "GO BOTTOM", "SELECT folk",
                     "? name", "SELECT CALLS", "? call", "SELECT 0", "USE people"});
  EXPECT_EQ(r.status, 214) << r.err;
  EXPECT_EQ(r.out, "Alice     \nG4XYZ \n");
  EXPECT_NE(r.err.find("is already in use"), std::string::npos) << r.err;

  // Area 2 is selected again after CLOSE ALL, so the 215 shows that its table was closed too.
  CliResult c = Run({"USE people", "SELECT 2", "USE calls", "CLOSE ALL", "SELECT 2", "DISPLAY"});
  EXPECT_EQ(c.status, 215) << c.err;
  CliResult u = Run({"USE people", "USE", "DISPLAY"});
  EXPECT_EQ(u.status, 215) << "USE alone closes the area";
}

// GO 99 would end the run with 212, so status 0 proves that it was not reached, both for arguments
// and for piped lines.
TEST_F(KelvaneDbTest, QuitEndsTheRunAndLaterCommandsDoNotRun) {
  CliResult r = Run({"USE people", "GO TOP", "? name", "QUIT", "GO 99"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Alice     \n");
  CliResult s = Run({}, "USE people\nquit\nGO 99\n");
  EXPECT_EQ(s.status, 0) << s.err;
}

TEST_F(KelvaneDbTest, CommandsFromAPipeRunWithoutPromptAndStopAtTheFirstError) {
  // The input mixes CR LF and LF line ends, an empty line, a comment starting with an asterisk and
  // blanks around a command; none of these may count as an error.
  CliResult r = Run({}, "USE people\r\n\n* a comment\n  GO 3  \n? name\nGO 99\n? name\n");
  EXPECT_EQ(r.status, 212);
  EXPECT_EQ(r.out, "J\xC3\xA4ger     \n") << "no prompt, nothing after the error";
  EXPECT_NE(r.err.find("(Error # 212)"), std::string::npos) << r.err;

  // An option without a command still leaves the tool reading from the pipe.
  CliResult ok = Run({"--csv"}, "USE people\nGO 1\nDISPLAY\n");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "recno,deleted,NAME,BORN,OK,AMOUNT\r\n1,F,Alice,01/02/98,T,12.50\r\n");

  CliResult last = Run({}, "USE people\nGO 1\n? name");
  EXPECT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(last.out, "Alice     \n") << "the last line runs without its line end";
}

TEST_F(KelvaneDbTest, ATerminalGetsPromptsAndTheSessionSurvivesErrors) {
  // HOME: the line editor keeps its history file there.
  CliResult r =
      RunCliOnTerminal(dir_.path(), "USE people\nGO 99\nGO 3\n? name\n", {"HOME=" + dir_.path()});
  // On a terminal an error is shown and the session goes on, so the status is 0 here, whereas the
  // same GO 99 in a pipe ends the run with 212. Error text is looked for in out, together with the
  // data.
  EXPECT_EQ(r.status, 0) << r.out;
  // With a start position of 0, rfind can match just at the very beginning, so this checks that
  // the prompt comes first.
  EXPECT_EQ(r.out.rfind(". ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Request beyond range (Error # 212)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("J\xC3\xA4ger"), std::string::npos)
      << "the command after the error ran: " << r.out;
  size_t prompts = 0;
  for (size_t at = r.out.find(". "); at != std::string::npos; at = r.out.find(". ", at + 2))
    ++prompts;
  // Four commands take four prompts, and a fifth waits when the input ends. It is a lower bound
  // because other output may contain a period followed by a blank.
  EXPECT_GE(prompts, 5u) << r.out;
}

// Without an expression ? touches no field, so it works before USE; the two line ends come from
// the two bare commands.
TEST_F(KelvaneDbTest, QuestionMarkAloneWritesAnEmptyLineEvenWithoutATable) {
  CliResult r = Run({"?", "USE people", "?"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n\n");
  CliResult f = Run({"? name"});
  EXPECT_NE(f.status, 0) << "a field needs a table";
}

TEST_F(KelvaneDbTest, HelpListsEveryCommand) {
  CliResult r = Run({"HELP"});
  EXPECT_EQ(r.status, 0);
  // The two leading blanks tie a match to an indented entry of the help text, so a name that
  // merely occurs within a sentence after a single blank does not count.
  for (const char* name :
       {"CREATE", "USE", "SELECT", "CLOSE ALL", "GO TOP", "GO BOTTOM", "GO <n>", "SKIP",
        "SET DELETED", "DISPLAY STRUCTURE", "DISPLAY", "LIST", "? <field>", "QUIT", "HELP"}) {
    EXPECT_NE(r.out.find(std::string("  ") + name), std::string::npos) << name;
  }
  // An unknown option is refused with the usage text and status 2, not with the 220 that an
  // unknown command gives.
  CliResult bad = Run({"--frob"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("Usage: kelvane-db"), std::string::npos);
}

}  // namespace
}  // namespace kelvane
