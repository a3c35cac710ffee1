// The index commands of kelvane-db, run as the real binary on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/engine/index/ndx_blocks.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

class IndexCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dbf3 t;
    t.fields = {{"CALL", 'C', 6}, {"NO", 'N', 3}};
    const char* calls[] = {"G4XYZ ", "DL1AB ", "F5EE  ", "DL2CD ", "AA1A  "};
    int i = 0;
    for (const char* c : calls) t.records.push_back(Record({c, "  " + std::to_string(++i)}));
    WriteFileBytes(dir_.File("log.dbf"), t.Bytes());
  }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(dir_.path(), args); }
  TempDir dir_;
};

TEST_F(IndexCommandsTest, IndexOnSeekAndCheck) {
  CliResult r = Run({"USE log", "INDEX ON CALL TO call", "LIST", "SEEK \"DL\"", "FOUND",
                     "? RECNO()", "SEEK \"XX\"", "FOUND", "? FOUND(), 'FOUND()'", "CHECK INDEX"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find(
          "      5  AA1A     5\n      2  DL1AB    2\n      4  DL2CD    4\n      3  F5EE     3\n"
          "      1  G4XYZ    1\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(".T.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(".F.\n.F. FOUND()\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "Not found\n") << "a status line, not data";
  EXPECT_NE(r.out.find("ok: 5 keys, depth 1\n"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFileBytes(dir_.File("call.ndx")).size(), 1024u);
}

// An index of another program: byte 9 empty, two keys per node, entries
// of 14 bytes. The tool opens it, follows it and keeps it up to date.
TEST_F(IndexCommandsTest, AForeignIndexOpensAndIsMaintained) {
  using namespace testing::ndx_blocks;
  const int es = 14;
  std::string f = Anchor(4, 5, '\0', 6, 2, 0, es, false, "CALL", 5, "LOG.DBF");
  f += NodeBlock({{0, 5, "AA1A  "}, {0, 2, "DL1AB "}}, es);
  f += NodeBlock({{0, 4, "DL2CD "}, {0, 3, "F5EE  "}}, es);
  f += NodeBlock({{0, 1, "G4XYZ "}}, es);
  f += NodeBlock({{1, 0, "DL1AB "}, {2, 0, "F5EE  "}}, es, 3);
  WriteFileBytes(dir_.File("call.ndx"), f);
  CliResult r =
      Run({"USE log INDEX call", "LIST CALL", "SEEK 'F5'", "? RECNO() = 3", "APPEND BLANK",
           "REPLACE CALL WITH 'EA8X'", "CHECK INDEX", "GO TOP", "SKIP 3", "? CALL"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(
      r.out.find("      5  AA1A\n      2  DL1AB\n      4  DL2CD\n      3  F5EE\n      1  G4XYZ\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(".T.\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok: 6 keys"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("EA8X  \n"), std::string::npos) << r.out;
  EXPECT_EQ(uint8_t(ReadFileBytes(dir_.File("call.ndx"))[14]), 2) << "keys per node kept";
}

TEST_F(IndexCommandsTest, UseWithIndexesSetOrderAndSetIndex) {
  ASSERT_EQ(Run({"USE log", "INDEX ON CALL TO call", "INDEX ON NO TO no DESCENDING"}).status, 0);
  CliResult r = Run({"USE log INDEX call, no ALIAS lg", "LIST", "SET ORDER TO 0", "LIST",
                     "SET INDEX TO", "INDEX ON -NO TO neg UNIQUE", "LIST"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string by_call = "      5  AA1A     5\n      2  DL1AB    2\n";
  const std::string natural = "      1  G4XYZ    1\n      2  DL1AB    2\n";
  const std::string by_neg = "      5  AA1A     5\n      4  DL2CD    4\n";
  size_t a = r.out.find(by_call), b = r.out.find(natural, a), c = r.out.find(by_neg, b);
  EXPECT_TRUE(a != std::string::npos && b != std::string::npos && c != std::string::npos) << r.out;
  // An unknown order and a missing file are errors.
  r = Run({"USE log INDEX call", "SET ORDER TO 3"});
  EXPECT_EQ(r.status, 221) << r.err;
  r = Run({"USE log INDEX nothere"});
  EXPECT_NE(r.status, 0);
}

TEST_F(IndexCommandsTest, CheckIndexReportsFaultsAndReindexMendsThem) {
  ASSERT_EQ(Run({"USE log", "INDEX ON CALL TO call"}).status, 0);
  std::string b = ReadFileBytes(dir_.File("call.ndx"));
  b[512 + 4 + 4] = 3;  // the first key now names record 3
  WriteFileBytes(dir_.File("call.ndx"), b);
  CliResult r = Run({"USE log", "SET INDEX TO call", "CHECK INDEX"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("more than once"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("record 5 is missing"), std::string::npos) << r.out;
  r = Run({"USE log", "SET INDEX TO call", "REINDEX", "CHECK INDEX 1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ok: 5 keys"), std::string::npos) << r.out;
}

// A keyword inside a character literal belongs to the key expression.
TEST_F(IndexCommandsTest, KeywordsInsideQuotesArePartOfTheExpression) {
  CliResult r = Run({"USE log", "INDEX ON CALL + ' TO ' TO qt", "? LEN(CALL + ' TO ')"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("qt.ndx")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("' TO qt.ndx")));
}

// DESCENDING works for numbers and dates through the negated value, which
// an ordinary index keeps through PACK and a later run; a character key is
// refused and builds nothing, so no index is left that loses its order.
TEST_F(IndexCommandsTest, DescendingIsRefusedForCharacterKeysAndSurvivesPackForNumbers) {
  CliResult r = Run({"USE log", "INDEX ON CALL TO dc DESCENDING"});
  EXPECT_EQ(r.status, ExitStatusFor(220));
  EXPECT_NE(r.err.find("DESCENDING needs a numeric or date key"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("dc.ndx")));

  r = Run({"USE log", "INDEX ON NO TO dn DESCENDING", "GO 3", "DELETE", "PACK"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Run({"USE log INDEX dn", "LIST", "CHECK INDEX"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Record#  CALL   NO\n"
            "      4  AA1A     5\n"
            "      3  DL2CD    4\n"
            "      2  DL1AB    2\n"
            "      1  G4XYZ    1\n"
            "ok: 4 keys, depth 1\n");

  r = Run({"USE log", "INDEX ON UPPER(CALL TO bad DESCENDING"});
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_.File("bad.ndx")));
}

// A folder whose name holds blanks, quotes and non-ASCII letters: every
// command that takes a file name keeps the whole name, and PACK and REINDEX
// rebuild the index in place, never a stray file beside the folder.
TEST_F(IndexCommandsTest, FileNamesWithBlanksQuotesAndNonAsciiLettersWorkInEveryCommand) {
  const std::string folder = "my log \u00e9'x";
  std::filesystem::create_directory(dir_.File(folder));
  const std::string t = "\"" + folder + "/t\"";
  const std::string k = "\"" + folder + "/call\"";
  CliResult r = Run({"CREATE " + t + " (call C 6, no N 3)",
                     "USE " + t + " EXCLUSIVE",
                     "APPEND BLANK",
                     "REPLACE call WITH 'ZZ9', no WITH 1",
                     "APPEND BLANK",
                     "REPLACE call WITH 'AA1', no WITH 2",
                     "INDEX ON call TO " + k + " UNIQUE",
                     "APPEND BLANK",
                     "REPLACE call WITH 'MM5', no WITH 3",
                     "GO 1",
                     "DELETE",
                     "PACK",
                     "REINDEX",
                     "CHECK INDEX",
                     "USE",
                     "USE " + t + " INDEX " + k,
                     "LIST",
                     "INDEX ON no TO \"" + folder + "/n o\"",
                     "SET INDEX TO " + k + ", \"" + folder + "/n o.ndx\"",
                     "APPEND BLANK",
                     "REPLACE call WITH 'BB2'",
                     "CHECK INDEX 1",
                     "CHECK INDEX 2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("      1  AA1      2\n      2  MM5      3\n"), std::string::npos) << r.out;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "log.dbf" || name == folder || name.rfind(".cli", 0) == 0) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(dir_.File(folder + "/call.ndx")));
  r = Run({"ERASE \"" + folder + "/call.ndx\""});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir_.File(folder + "/call.ndx")));
}

// A key with a character literal in either quote survives REINDEX and PACK,
// and the index stays open: a record appended afterwards is in it.
TEST_F(IndexCommandsTest, KeysWithLiteralsInEitherQuoteSurviveReindexAndPack) {
  for (const std::string key :
       {"CALL+'-'+STR(NO,3)", "CALL+\"-\"+STR(NO,3)", "CALL+\"'\"+STR(NO,3)"}) {
    CliResult r = Run({"USE log", "INDEX ON " + key + " TO k", "REINDEX", "GO 2", "DELETE", "PACK",
                       "APPEND BLANK", "REPLACE CALL WITH 'AA0', NO WITH 9", "CHECK INDEX",
                       "GO TOP", "? TRIM(CALL)"});
    EXPECT_EQ(r.status, 0) << key << ": " << r.err;
    EXPECT_NE(r.out.find("ok: 5 keys"), std::string::npos) << key << ": " << r.out;
    EXPECT_TRUE(r.out.ends_with("AA0\n")) << key << ": " << r.out;
    SetUp();
  }
}

// Keys of 100 bytes give nodes of four keys, so a few dozen REPLACEs that
// move keys away empty leaves and then the inner nodes above them. After
// every REPLACE the check finds the tree sound with every leaf at one
// depth: an inner node left with one child merges with its neighbour or
// borrows one from it.
TEST_F(IndexCommandsTest, ReplacesThatEmptyNodesKeepEveryLeafAtOneDepth) {
  const auto two = [](int r) { return (r < 10 ? "0" : "") + std::to_string(r); };
  const auto range = [](int from, int to) {
    std::vector<int> v;
    for (int r = from; from <= to ? r <= to : r >= to; r += from <= to ? 1 : -1) v.push_back(r);
    return v;
  };
  struct Case {
    const char* what;
    std::vector<int> records;                // replaced, in this order
    std::function<std::string(int)> key_of;  // the new key of record r
  };
  const std::vector<Case> cases = {
      {"the lowest keys to the top", range(1, 40), [&](int r) { return "Z" + two(r); }},
      {"the highest keys to the bottom", range(48, 9), [&](int r) { return "A" + two(r); }},
      {"a middle run out to both ends", range(13, 36),
       [&](int r) { return (r % 2 ? "A" : "Z") + two(r); }},
      {"every key onto one", range(1, 48), [](int) { return std::string("SAME"); }},
  };
  Dbf3 t;
  t.fields = {{"CALL", 'C', 100}};
  for (int r = 1; r <= 48; ++r) {
    std::string call = "K" + two(r);
    call.resize(100, ' ');
    t.records.push_back(Record({call}));
  }
  for (const Case& c : cases) {
    WriteFileBytes(dir_.File("deep.dbf"), t.Bytes());
    std::vector<std::string> commands = {"USE deep", "INDEX ON CALL TO deep", "CHECK INDEX"};
    for (int r : c.records) {
      commands.push_back("GO " + std::to_string(r));
      commands.push_back("REPLACE CALL WITH '" + c.key_of(r) + "'");
      commands.push_back("CHECK INDEX");
    }
    CliResult res = Run(commands);
    EXPECT_EQ(res.status, 0) << c.what << ": " << res.out << res.err;
    size_t oks = 0;
    for (size_t at = res.out.find("ok: 48 keys"); at != std::string::npos;
         at = res.out.find("ok: 48 keys", at + 1)) {
      ++oks;
    }
    EXPECT_EQ(oks, c.records.size() + 1) << c.what << ": " << res.out;
  }
}

// Found by the model-based test: a walk in natural order past hidden records
// ends; SEEK finds a numeric key of -0 and a date of another century; an
// indexed table packed empty stands at record 0; a record whose key a
// UNIQUE index lacks can still be made current.
TEST_F(IndexCommandsTest, NaturalOrderWalksSeeksAndUniqueGapsFoundByTheModelTest) {
  CliResult r =
      Run({"USE log", "INDEX ON CALL TO call", "SET ORDER TO 0", "SET FILTER TO NO > 4", "GO TOP",
           "? RECNO() = 5", "SET FILTER TO NO < 2", "GO BOTTOM", "? RECNO() = 1",
           "SET FILTER TO NO > 9", "GO TOP", "? RECNO() = 6", "GO BOTTOM", "? RECNO() = 6"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ".T.\n.T.\n.T.\n.T.\n");
  r = Run({"USE log", "REPLACE NO WITH 0", "INDEX ON -NO TO neg", "SEEK 0", "FOUND"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ".T.\n");
  r = Run({"CREATE d (day D)", "USE d", "APPEND BLANK", "REPLACE day WITH CTOD('12/31/1999')",
           "APPEND BLANK", "REPLACE day WITH CTOD('01/02/2098')", "INDEX ON day TO d",
           "SEEK CTOD('12/31/1999')", "FOUND", "? RECNO() = 1", "SEEK CTOD('01/02/2098')", "FOUND",
           "? RECNO() = 2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ".T.\n.T.\n.T.\n.T.\n");
  r = Run({"CREATE e (a C 3)", "USE e EXCLUSIVE", "APPEND BLANK", "INDEX ON a TO e", "DELETE",
           "PACK", "? RECNO() = 0", "USE e INDEX e", "? RECNO() = 0"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with(".T.\n.T.\n")) << "an empty table stands at record 0: " << r.out;
  r = Run({"USE log", "GO 2", "REPLACE CALL WITH 'DL1AB'", "INDEX ON CALL TO u UNIQUE", "GO 1",
           "REPLACE CALL WITH 'ZZ'", "GO 2", "? RECNO() = 2", "REPLACE NO WITH 7", "CHECK INDEX"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(".T.\n"), std::string::npos) << r.out;
}

// The only entry of a UNIQUE index's one leaf is another record's when the
// record being changed shares its key: that entry stays where it is and the
// changed record's new key goes in beside it.
TEST_F(IndexCommandsTest, AKeyChangeBesideTheOnlyEntryOfAUniqueIndexKeepsThatEntry) {
  CliResult r = Run({"CREATE u (call C 6)", "USE u", "APPEND BLANK", "REPLACE CALL WITH 'DL1AB'",
                     "APPEND BLANK", "REPLACE CALL WITH 'DL1AB'", "INDEX ON CALL TO u UNIQUE",
                     "GO 2", "REPLACE CALL WITH 'ZZ'", "SEEK 'DL1AB'", "? FOUND(), RECNO()",
                     "SEEK 'ZZ'", "? FOUND(), RECNO()", "CHECK INDEX"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(".T.          1\n.T.          2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ok: 2 keys"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kelvane
