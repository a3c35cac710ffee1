// Tables pass between kelvane-db and other programs, both ways, with text
// in code page 437, 1252 and UTF-8, every field type, deleted records and
// memos: python3-dbf and GDAL (ogrinfo) read what the tool wrote and agree
// with it, and the tool reads what they wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/support/peer_readers.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

using testing::RunInDir;

// Expected text is spelled out in UTF-8 bytes, the form in which the commands carry it and the
// outputs are compared, so one constant serves every code page a table may be stored in.
const std::string kKoeln = "K\xC3\xB6ln";      // Köln
const std::string kMueller = "M\xC3\xBCller";  // Müller
const std::string kZoe = "Zo\xC3\xAB";         // Zoë
// The literal is split before the "e" because a hex escape takes every hex digit after it: "\x9Fe"
// would be one escape, too large for a char.
const std::string kGruesse =
    "Gr\xC3\xBC\xC3\x9F"
    "e";  // Grüße
const std::string kEuro = "\xE2\x82\xAC";

struct CodePageCase {
  const char* label;
  uint8_t language_driver;  // header byte 29
  std::string town;         // record 1's name: with a euro sign where the code page has one
};

// The order matters: KelvaneReadsWhatPythonDbfWrote picks its cases by index. The longest town is
// 6 characters but 9 bytes in UTF-8, so it fits a C 12 field either way.
const CodePageCase kCodePages[] = {
    {"437", 0x01, kKoeln},
    {"1252", 0x03, kKoeln + " " + kEuro},
    {"UTF-8", 0xF0, kKoeln + " " + kEuro},
};

class PeerRoundTripTest : public ::testing::Test {
 protected:
  // A skip here also keeps the test body from running, so a machine without the peers reports
  // skipped tests, not failures.
  void SetUp() override {
    if (!testing::PythonDbfAvailable()) GTEST_SKIP() << "/usr/bin/python3 cannot import dbf";
    if (!testing::GdalAvailable()) GTEST_SKIP() << "GDAL's ogrinfo and ogr2ogr are missing";
  }
  CliResult Run(const std::vector<std::string>& args) { return RunCli(dir_.path(), args); }
  TempDir dir_;
};

// python3-dbf's view of a table: one line per record.
const char kPythonReader[] = R"(import dbf, sys
sys.stdout.reconfigure(encoding='utf-8')
t = dbf.Table(sys.argv[1])
t.open()
print(t.codepage.name if hasattr(t.codepage, 'name') else t.codepage)
for r in t:
    print(repr((r.name.rstrip(), r.n, r.i, r.f, r.d.isoformat() if r.d else None, r.ok,
                r.note, dbf.is_deleted(r))))
)";

// ogrinfo's view: the NAME of every feature (deleted records are left out).
std::vector<std::string> GdalNames(const std::string& dir, const std::string& table) {
  std::string out;
  // EXPECT and not ASSERT, since a fatal assertion needs a function returning void; after a
  // failure the caller still gets whatever names were found.
  EXPECT_TRUE(RunInDir(dir, "ogrinfo -q -al " + table, &out)) << out;
  std::vector<std::string> names;
  const std::string tag = "  NAME (String) = ";
  for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + 1)) {
    const size_t start = at + tag.size();
    // The value runs to the end of its line. Without a newline the length stays huge and substr
    // takes the rest.
    names.push_back(out.substr(start, out.find('\n', start) - start));
  }
  return names;
}

TEST_F(PeerRoundTripTest, PeersReadWhatKelvaneWroteAndAgree) {
  for (const CodePageCase& c : kCodePages) {
    SCOPED_TRACE(c.label);
    // The cases share one folder, so the table and memo file of the previous case go first; in the
    // first round there is nothing to remove, and the result is ignored.
    std::remove(dir_.File("t.dbf").c_str());
    std::remove(dir_.File("t.dbt").c_str());
    ASSERT_EQ(Run({"CREATE t (name C 12, n N 8 2, i N 5, f F 10 3, d D, ok L, note M)"}).status, 0);
    // The table declares its code page as another program would.
    std::string bytes = ReadFileBytes(dir_.File("t.dbf"));
    ASSERT_EQ(uint8_t(bytes[29]), 0x01) << "Kelvane's own tables are code page 437";
    // Patched while the table has no records: text stored earlier would keep its old encoding
    // under the new declaration.
    bytes[29] = static_cast<char>(c.language_driver);
    WriteFileBytes(dir_.File("t.dbf"), bytes);

    // Record 1 fills every field, record 2 is marked deleted, and record 3 has only a name. DELETE
    // acts on the current record, so it must precede the next APPEND BLANK.
    CliResult r = Run({"USE t", "APPEND BLANK",
                       "REPLACE name WITH '" + c.town +
                           "', n WITH 12.5, i WITH 7, f WITH 1.25, "
                           "d WITH CTOD('05/17/24'), ok WITH .T., note WITH '" +
                           kGruesse + " aus " + c.town + "'",
                       "APPEND BLANK", "REPLACE name WITH '" + kMueller + "', n WITH -3", "DELETE",
                       "APPEND BLANK", "REPLACE name WITH '" + kZoe + "'"});
    ASSERT_EQ(r.status, 0) << r.err;

    std::string out;
    WriteFileBytes(dir_.File("read.py"), kPythonReader);
    ASSERT_TRUE(RunInDir(dir_.path(), "/usr/bin/python3 read.py t.dbf", &out)) << out;
    // Drops the first line, the code page name as python3-dbf spells it, and compares the records
    // only.
    const std::string rest = out.substr(out.find('\n') + 1);
    // Fields with decimals come back as floats (-3.0) and i as an integer; number fields never
    // filled read as zero, an empty date as None. The last value is the deletion mark.
    EXPECT_EQ(rest, "('" + c.town + "', 12.5, 7, 1.25, '2024-05-17', True, '" + kGruesse + " aus " +
                        c.town +
                        "', False)\n"
                        "('" +
                        kMueller +
                        "', -3.0, 0, 0.0, None, False, '', True)\n"
                        "('" +
                        kZoe + "', 0.0, 0, 0.0, None, False, '', False)\n")
        << out;
    EXPECT_EQ(GdalNames(dir_.path(), "t.dbf"), (std::vector<std::string>{c.town, kZoe}))
        << "the deleted record is left out";
  }
}

TEST_F(PeerRoundTripTest, KelvaneReadsWhatPythonDbfWrote) {
  // Only the town is used from each case; python3-dbf sets the header from the codec name.
  const std::pair<const char*, const CodePageCase*> cases[] = {
      {"cp437", &kCodePages[0]}, {"cp1252", &kCodePages[1]}, {"utf8", &kCodePages[2]}};
  for (const auto& [codepage, c] : cases) {
    SCOPED_TRACE(codepage);
    std::string out;
    // The raw string is closed around the codec name to insert it. The texts come as arguments,
    // which keeps the script itself plain ASCII.
    const std::string script = std::string(R"(import dbf, sys
t = dbf.Table('py', 'name C(12); n N(8,2); i N(5,0); f F(10,3); d D; ok L; note M',
              dbf_type='db3', codepage=')") +
                               codepage + R"(')
t.open(dbf.READ_WRITE)
t.append((sys.argv[1], 12.5, 7, 1.25, dbf.Date(2024, 5, 17), True, sys.argv[2]))
t.append((sys.argv[3], -3, 0, 0, None, False, ''))
dbf.delete(t[1])
t.close()
)";
    WriteFileBytes(dir_.File("write.py"), script);
    ASSERT_TRUE(RunInDir(
        dir_.path(),
        "/usr/bin/python3 write.py '" + c->town + "' '" + kGruesse + "' '" + kMueller + "'", &out))
        << out;
    CliResult r = RunCli(dir_.path(), {"--csv", "USE py", "LIST", "GO 1", "? note"});
    ASSERT_EQ(r.status, 0) << r.err;
    // LIST shows the deleted record too, marked T, with each number padded to its field's decimals
    // (12.5 as 12.50). The last line is the memo printed by "? note" after GO 1.
    EXPECT_EQ(r.out,
              "recno,deleted,NAME,N,I,F,D,OK,NOTE\r\n"
              "1,F," +
                  c->town + ",12.50,7,1.250,05/17/24,T," + kGruesse +
                  "\r\n"
                  "2,T," +
                  kMueller + ",-3.00,0,0.000,,F,\r\n" + kGruesse + "\r\n");
  }
}

TEST_F(PeerRoundTripTest, KelvaneReadsWhatGdalWrote) {
  // GDAL declares by a CPG file, or by the language driver 0x57 (ISO 8859-1)
  // when no encoding is asked for.
  const struct {
    const char* encoding;  // nullptr: GDAL's default
    std::string town;
  } cases[] = {
      {"UTF-8", kKoeln + " " + kEuro}, {"CP1252", kKoeln + " " + kEuro}, {nullptr, kKoeln}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding ? c.encoding : "default");
    WriteFileBytes(dir_.File("towns.csv"), "name,no\n" + c.town + ",1\n" + kZoe + ",2\n");
    std::string out;
    const std::string lco = c.encoding ? std::string(" -lco ENCODING=") + c.encoding : "";
    // The old folder is removed so that each case creates its layer afresh. The layer is named
    // after the CSV file, hence gdal/towns below.
    ASSERT_TRUE(RunInDir(
        dir_.path(), "rm -rf gdal && ogr2ogr -f 'ESRI Shapefile'" + lco + " gdal towns.csv", &out))
        << out;
    CliResult r = RunCli(dir_.path(), {"--csv", "USE gdal/towns", "LIST"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The field names stay in lower case, as the CSV header gave them, unlike the NAME of the
    // python3-dbf table.
    EXPECT_EQ(r.out, "recno,deleted,name,no\r\n1,F," + c.town + ",1\r\n2,F," + kZoe + ",2\r\n");
  }
}

}  // namespace
}  // namespace kelvane
