// kelvane-db between the terminal (UTF-8) and tables of several code pages:
// typed text is stored in the table's code page, shown back from it, and a
// character the code page cannot hold is refused with nothing stored.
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

const std::string kKoeln = "K\xC3\xB6ln";      // Köln
const std::string kMueller = "M\xC3\xBCller";  // Müller
const std::string kEuro = "\xE2\x82\xAC";

// A table of towns with one record, `town` already in the table's bytes.
std::string TownsBytes(uint8_t language_driver, const std::string& town) {
  Dbf3 t;
  t.language_driver = language_driver;
  t.fields = {{"TOWN", 'C', 12}};
  std::string padded = town;
  padded.resize(12, ' ');
  t.records = {Record({padded})};
  return t.Bytes();
}

class CodePageCommandsTest : public ::testing::Test {
 protected:
  CliResult Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return RunCli(dir_.path(), args, "", env);
  }
  // The bytes of the TOWN field of record n.
  std::string StoredTown(int n = 1) {
    const std::string file = ReadFileBytes(dir_.File("towns.dbf"));
    return file.substr(65 + (n - 1) * 13 + 1, 12);  // header 65, records of 13
  }
  TempDir dir_;
};

// In a table Kelvane creates (code page 437), typed text is found by every
// command that takes it.
TEST_F(CodePageCommandsTest, TypedTextReachesTheBytesOfA437Table) {
  CliResult r =
      Run({"CREATE towns (town C 12)", "USE towns", "APPEND BLANK",
           "REPLACE town WITH '" + kMueller + "'", "APPEND BLANK",
           "REPLACE town WITH \"" + kKoeln + "\"", "LIST", "GO 1",
           "? town = '" + kMueller + "', town = 'M'", "SEARCH " + kKoeln, "SEARCH 'k\xC3\xB6ln'",
           "COUNT FOR town = '" + kKoeln + "'", "INDEX ON town TO towns", "SEEK '" + kKoeln + "'",
           "? RECNO() = 2", "SET FILTER TO town = 'K\xC3\xB6'", "LIST"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Record = 2 (TOWN)\nRecord = 2 (TOWN)\n")
      << "where SEARCH stopped is a status line";
  EXPECT_EQ(StoredTown(1), std::string("M\x81ller      "));
  EXPECT_EQ(StoredTown(2), std::string("K\x94ln        "));
  EXPECT_EQ(r.out,
            "Record#  TOWN\n"
            "      1  " +
                kMueller +
                "\n"
                "      2  " +
                kKoeln +
                "\n"
                ".T. .T.\n"
                "1\n"
                ".T.\n"
                "Record#  TOWN\n"
                "      2  " +
                kKoeln + "\n");
}

TEST_F(CodePageCommandsTest, ACharacterTheCodePageCannotHoldIsRefusedAndNothingStored) {
  WriteFileBytes(dir_.File("towns.dbf"), TownsBytes(0x01, "Bonn"));
  const std::string before = ReadFileBytes(dir_.File("towns.dbf"));
  const struct {
    std::string command;
    const char* op;
  } cases[] = {
      {"REPLACE town WITH 'Bonn " + kEuro + "'", "AssignExpr"},
      {"REPLACE town WITH 'x', town WITH '\xC5\x81'", "AssignExpr"},  // L-stroke, second assignment
      {"SEARCH " + kEuro, "SEARCH"},
      {"SEEK '" + kEuro + "'", "SEEK"},
      {"LIST FOR town = '" + kEuro + "'", "AssignExpr"},
      {"SET FILTER TO town = '" + kEuro + "'", "AssignExpr"},
      {"INDEX ON town + '" + kEuro + "' TO t", "INDEX ON"},
  };
  for (const auto& c : cases) {
    CliResult r = Run({"USE towns", c.command});
    EXPECT_EQ(r.status, 220) << c.command;
    const std::string bad = c.command.find("\xC5\x81") != std::string::npos ? "\xC5\x81" : kEuro;
    EXPECT_NE(r.err.find("The character \"" + bad + "\" cannot be stored in code page 437 [" +
                         c.op + "]"),
              std::string::npos)
        << c.command << "\n"
        << r.err;
    EXPECT_EQ(ReadFileBytes(dir_.File("towns.dbf")), before) << c.command;
  }
}

// Tables of other programs: the text is read in the code page they declare
// (a CPG file beside the table wins over byte 29), and typed text is stored
// in it.
TEST_F(CodePageCommandsTest, ForeignTablesAreShownAndWrittenInTheirCodePage) {
  const struct {
    uint8_t language_driver;
    const char* cpg;      // nullptr: none
    std::string koeln;    // Köln as the table holds it
    std::string mueller;  // Müller as it is to be stored
    bool takes_euro;
  } cases[] = {
      {0x57, nullptr, "K\xF6ln", "M\xFCller", false},  // GDAL's default: ISO 8859-1
      {0x03, nullptr, "K\xF6ln", "M\xFCller", true},   // 1252
      {0x02, nullptr, "K\x94ln", "M\x81ller", false},  // 850
      {0xF0, nullptr, kKoeln, kMueller, true},         // python-dbf's UTF-8
      {0x00, "UTF-8", kKoeln, kMueller, true},         // GDAL and LibreOffice with a CPG
      {0x57, "CP1252", "K\xF6ln", "M\xFCller", true},
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.language_driver) + " " + (c.cpg ? c.cpg : "");
    WriteFileBytes(dir_.File("towns.dbf"), TownsBytes(c.language_driver, c.koeln));
    std::remove(dir_.File("towns.cpg").c_str());
    if (c.cpg) WriteFileBytes(dir_.File("towns.cpg"), c.cpg);
    CliResult r = Run({"USE towns", "? town", "? town = '" + kKoeln + "'", "APPEND BLANK",
                       "REPLACE town WITH '" + kMueller + "'"});
    ASSERT_EQ(r.status, 0) << label << r.err;
    // The field is 12 bytes: in UTF-8 the ö takes two of them.
    EXPECT_EQ(r.out, kKoeln + std::string(12 - c.koeln.size(), ' ') + "\n.T.\n") << label;
    EXPECT_EQ(StoredTown(2).substr(0, c.mueller.size()), c.mueller) << label;
    r = Run({"USE towns", "REPLACE town WITH '" + kEuro + "'"});
    EXPECT_EQ(r.status, c.takes_euro ? 0 : 220) << label << r.err;
  }
}

// APPEND FROM another table carries its texts over into this table's code
// page; a row with a character this table cannot hold is reported, not stored.
TEST_F(CodePageCommandsTest, AppendFromATableOfAnotherCodePageConvertsItsTexts) {
  Dbf3 t;
  t.language_driver = 0x03;  // 1252
  t.fields = {{"TOWN", 'C', 12}};
  t.records = {Record({std::string("K\xF6ln") + std::string(8, ' ')}),
               Record({std::string("\x80uro") + std::string(8, ' ')})};  // the euro sign
  WriteFileBytes(dir_.File("west.dbf"), t.Bytes());
  WriteFileBytes(dir_.File("towns.dbf"), TownsBytes(0x01, "Wien"));
  CliResult r = Run({"USE towns", "APPEND FROM west"});
  EXPECT_NE(r.status, 0) << "the euro row is a bad row";
  EXPECT_NE(r.err.find("record 2"), std::string::npos) << r.err;
  EXPECT_EQ(StoredTown(2), std::string("K\x94ln") + std::string(8, ' '))
      << "437 holds the \xF6 of 1252 as 0x94";
  r = Run({"USE towns", "? RECCOUNT()"});
  EXPECT_EQ(r.out, "         2\n") << r.err;
}

TEST_F(CodePageCommandsTest, ACompileErrorPutsTheCaretUnderTheCharacter) {
  // The same line gives the same caret column whether the ü takes one byte
  // (code page 437) or two (UTF-8).
  const std::string line = "? '" + kMueller + "' + 1 + ";
  std::string carets[2];
  int i = 0;
  for (uint8_t language_driver : {0x01, 0xF0}) {
    WriteFileBytes(dir_.File("towns.dbf"), TownsBytes(language_driver, "Bonn"));
    CliResult r = Run({"USE towns", line});
    EXPECT_NE(r.status, 0);
    const size_t at = r.err.find("\n  '" + kMueller + "' + 1 +\n");
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t caret_line = r.err.find('\n', at + 1) + 1;
    carets[i++] = r.err.substr(caret_line, r.err.find('^', caret_line) - caret_line);
  }
  EXPECT_FALSE(carets[0].empty());
  EXPECT_EQ(carets[0], carets[1]);
}

// Day and month names of the Russian date format are code page 866 bytes;
// they show as Cyrillic in any table, the German ones as code page 437.
TEST_F(CodePageCommandsTest, DayAndMonthNamesShowInTheirOwnCodePage) {
  WriteFileBytes(dir_.File("towns.dbf"), TownsBytes(0x03, "K\xF6ln"));
  CliResult r = Run({"? CMONTH(CTOD('24.05.26')), CDOW(CTOD('24.12.26'))", "USE towns",
                     "? town, CMONTH(CTOD('24.05.26'))"},
                    {"COUNTRY=7"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "\xD0\x9C\xD0\xB0\xD0\xB9      "                                  // Май
            "\xD0\xA7\xD0\xB5\xD1\x82\xD0\xB2\xD0\xB5\xD1\x80\xD0\xB3    \n"  // Четверг
                + kKoeln + std::string(9, ' ') + "\xD0\x9C\xD0\xB0\xD0\xB9     \n");
  r = Run({"USE towns", "? CMONTH(CTOD('24.03.26'))"}, {"COUNTRY=49"});
  EXPECT_EQ(r.out, "M\xC3\xA4rz     \n") << "German names are code page 437 in a 1252 table too";
}

// SEARCH and UPPER keep working on the stored bytes: outside code page 437
// they fold only what code page 437 would (see engine/table/code_page.h).
TEST_F(CodePageCommandsTest, UpperCasingWorksOnTheStoredBytes) {
  const struct {
    uint8_t language_driver;
    std::string stored;  // in the table's bytes
    std::string search;  // typed
    bool found;
  } cases[] = {
      {0x01, "\x99L", "\xC3\xB6l", true},             // 437: ÖL found by öl
      {0x03, "\xD6L", "\xC3\xB6l", false},            // 1252: ÖL not found by öl
      {0x03, "\xD6L", "\xC3\x96l", true},             // ... but by Öl
      {0xF0, "J\xC3\xA5ger", "j\xC3\xA4ger", true},   // UTF-8: jäger finds jåger
      {0xF0, "J\xC3\x84GER", "j\xC3\xA4ger", false},  // ... not JÄGER
  };
  for (const auto& c : cases) {
    WriteFileBytes(dir_.File("towns.dbf"), TownsBytes(c.language_driver, c.stored));
    CliResult r = Run({"USE towns", "SEARCH " + c.search, "? UPPER('\xC3\xBC' + 'ber')"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, std::string(c.found ? "Record = 1 (TOWN)" : "Not found") + "\n");
    EXPECT_EQ(r.out,
              "\xC3\xBC"
              "BER\n")
        << int(c.language_driver) << " " << c.search;
  }
}

// The terminal speaks the locale's character set; without one, UTF-8.
TEST_F(CodePageCommandsTest, TheTerminalSpeaksTheLocalesCharacterSet) {
  WriteFileBytes(dir_.File("towns.dbf"), TownsBytes(0x01, "\xB1"));  // a shade, not in Latin-1
  CliResult r =
      Run({"USE towns", "? town", "APPEND BLANK", "REPLACE town WITH 'M\xFCller'", "? town"},
          {"LC_ALL=de_DE.ISO-8859-1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "?           \nM\xFCller      \n");
  EXPECT_EQ(StoredTown(2), std::string("M\x81ller      "));
  for (const char* locale :
       {"LC_ALL=C", "LC_ALL=POSIX", "LC_ALL=de_DE.UTF-8", "LC_ALL=de_DE.utf8"}) {
    r = Run({"USE towns", "GO 2", "? town"}, {locale});
    EXPECT_EQ(r.out, kMueller + "      \n") << locale;
  }
}

}  // namespace
}  // namespace kelvane
