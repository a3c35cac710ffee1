// Memo fields through kelvane-db, the real binary on real files: CREATE
// with type M, REPLACE of a memo writing a new memo, ? printing its text,
// DISPLAY and LIST showing "memo" / "Memo", and PACK packing the memo file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(MemoCommandsTest, MemosAreCreatedWrittenShownAndPacked) {
  TempDir dir;
  CliResult r = RunCli(dir.path(), {}, Lines({"CREATE log (CALL C 8, NOTE M)"}));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dbt = ReadFileBytes(dir.File("log.dbt"));
  ASSERT_EQ(dbt.size(), 513u);
  EXPECT_EQ(static_cast<uint8_t>(ReadFileBytes(dir.File("log.dbf"))[0]), 0x83);

  r = RunCli(dir.path(), {},
             Lines({"USE log", "APPEND BLANK", "REPLACE CALL WITH \"DL1ABC\"", "? NOTE", "DISPLAY",
                    "REPLACE NOTE WITH \"first memo\"", "? NOTE", "DISPLAY", "APPEND BLANK",
                    "REPLACE CALL WITH \"OE3XYZ\", NOTE WITH \"second\"",
                    "REPLACE NOTE WITH \"second, again\"", "? NOTE", "LIST"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string out = r.out;
  // An empty memo prints as an empty line and shows as "memo"; a written
  // one prints its text and shows as "Memo".
  EXPECT_NE(out.find("\nfirst memo\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nsecond, again\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      1  DL1ABC   memo\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      1  DL1ABC   Memo\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      2  OE3XYZ   Memo\n"), std::string::npos) << out;
  // Three memos were written, one of them is dead now.
  std::string bytes = ReadFileBytes(dir.File("log.dbt"));
  EXPECT_EQ(bytes.substr(512, 12), std::string("first memo\x1A\x1A"));
  EXPECT_EQ(bytes.substr(1024, 8), std::string("second\x1A\x1A"));
  EXPECT_EQ(bytes.substr(1536, 15), std::string("second, again\x1A\x1A"));

  // PACK: the dead memo goes, the live ones are renumbered and still read.
  r = RunCli(dir.path(), {},
             Lines({"USE log", "GO 1", "DELETE", "PACK", "GO 1", "? NOTE", "? CALL"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("second, again\n"), std::string::npos) << r.out;
  bytes = ReadFileBytes(dir.File("log.dbt"));
  EXPECT_EQ(bytes.substr(512), std::string("second, again\x1A\x1A\x1A"));
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 2);
}

// A record without memo holds blanks in its memo field, as dBASE writes
// it, also after its memo was emptied; "0" from older files reads the same.
TEST(MemoCommandsTest, NoMemoIsStoredAsBlanksAndZeroReadsAsNone) {
  TempDir dir;
  CliResult r =
      RunCli(dir.path(), {"CREATE log (CALL C 8, NOTE M)", "USE log", "APPEND BLANK",
                          "APPEND BLANK", "REPLACE NOTE WITH 'text'", "REPLACE NOTE WITH ''"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string table = ReadFileBytes(dir.File("log.dbf"));
  const size_t first = 97;  // header of 2 fields: 97 bytes; records of 19
  EXPECT_EQ(table.substr(first + 9, 10), std::string(10, ' ')) << "appended blank";
  EXPECT_EQ(table.substr(first + 19 + 9, 10), std::string(10, ' ')) << "emptied";

  table.replace(first + 9, 10, "         0");
  testing::WriteFileBytes(dir.File("log.dbf"), table);
  r = RunCli(dir.path(), {"USE log", "? NOTE", "DISPLAY"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 1), "\n") << r.out;
  EXPECT_NE(r.out.find("      1           memo\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace kelvane
