// A log on read-only media (a backup, a CD): kelvane-db opens it for reading,
// lists, counts, seeks and copies it, and refuses every change with the
// reason. The tool runs as a user that may not write the files (nobody when
// the tests run as root, who may write anything).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

constexpr int kNobody = 65534;

class ReadOnlyTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dbf3 t;
    t.fields = {{"NAME", 'C', 8}, {"NOTE", 'M', 10}};
    t.records = {Record({"Bob     ", "          "}), Record({"Alice   ", "          "})};
    t.version = 0x83;
    WriteFileBytes(dir_.File("log.dbf"), t.Bytes());
    std::string dbt(512, '\0');
    dbt[0] = 1;
    WriteFileBytes(dir_.File("log.dbt"), dbt + "\x1A");
    ASSERT_EQ(RunCli(dir_.path(), {"USE log", "INDEX ON name TO log"}).status, 0);
    ::mkdir(out_.c_str(), 0777);
    ::chmod(out_.c_str(), 0777);
    for (const char* f : {"log.dbf", "log.dbt", "log.ndx"}) ::chmod(dir_.File(f).c_str(), 0444);
    ::chmod(dir_.path().c_str(), 0555);  // a read-only folder: no file can be made beside the table
  }
  void TearDown() override { ::chmod(dir_.path().c_str(), 0755); }
  CliResult Run(const std::vector<std::string>& args) {
    return RunCli(dir_.path(), args, "", {}, ::geteuid() == 0 ? kNobody : -1);
  }
  TempDir dir_;
  std::string out_ = dir_.File("out");
};

TEST_F(ReadOnlyTableTest, IsReadListedSeekedAndCopied) {
  CliResult r = Run({"USE log INDEX log", "LIST", "COUNT", "SEEK 'Bob'", "? name, RECNO()",
                     "COPY TO out/log.csv TYPE CSV"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Record#  NAME     NOTE\n"
            "      2  Alice    memo\n"
            "      1  Bob      memo\n"
            "2\n"
            "Bob               1\n");
  EXPECT_EQ(testing::ReadFileBytes(out_ + "/log.csv"), "NAME,NOTE\r\nAlice,\r\nBob,\r\n");
}

TEST_F(ReadOnlyTableTest, EveryChangeIsRefusedWithTheReason) {
  const char* changes[] = {"REPLACE name WITH 'x'",
                           "DELETE",
                           "RECALL",
                           "APPEND BLANK",
                           "PACK",
                           "REINDEX",
                           "INDEX ON name TO out/x",
                           "APPEND FROM log",
                           "APPEND MEMO note FROM log.dbt"};
  for (const char* change : changes) {
    CliResult r = Run({"USE log", change});
    EXPECT_EQ(r.status, 5) << change << ": " << r.err;
    EXPECT_NE(r.err.find("File access denied (Error # 5) Opened for reading only"),
              std::string::npos)
        << change << ": " << r.err;
  }
}

}  // namespace
}  // namespace kelvane
