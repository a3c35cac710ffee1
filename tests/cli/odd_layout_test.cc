// Tables laid out as some other programs write them, changed through
// kelvane-db: bytes after the last field of each record are kept.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

TEST(OddLayoutTest, PaddingAfterTheFieldsIsReadAndKeptOnWrite) {
  TempDir dir;
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}, {"NO", 'N', 3}};
  t.rec_len = 1 + 9 + 4;  // four bytes after the last field
  t.records = {Record({"DL1ABC", "  1", "PAD1"}), Record({"F5XYZ ", "  2", "\x01\x02\x03\x04"}),
               Record({"G4AAA ", "  3", "PAD3"})};
  WriteFileBytes(dir.File("log.dbf"), t.Bytes());
  CliResult r = RunCli(dir.path(), {"USE log", "LIST", "GO 2", "REPLACE CALL WITH 'OE1Z'", "GO 1",
                                    "DELETE", "PACK", "APPEND BLANK", "REPLACE NO WITH 9"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("      1  DL1ABC   1\n      2  F5XYZ    2\n      3  G4AAA    3\n"),
            std::string::npos)
      << r.out;
  const std::string f = ReadFileBytes(dir.File("log.dbf"));
  const size_t first = 97;  // header of two fields; records of 14 bytes
  ASSERT_EQ(f.size(), first + 3 * 14 + 1);
  EXPECT_EQ(f.substr(first, 14), std::string(" OE1Z    2\x01\x02\x03\x04", 14)) << "rewritten";
  EXPECT_EQ(f.substr(first + 14, 14), " G4AAA   3PAD3") << "packed";
  EXPECT_EQ(f.substr(first + 28, 10), "         9") << "appended";
  EXPECT_EQ(f.back(), '\x1A');
}

}  // namespace
}  // namespace kelvane
