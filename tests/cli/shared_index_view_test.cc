// A copy of kelvane-db that keeps a shared table open follows the index
// changes of another copy in every command that reads the index: the other
// copy's appends split the trees (new nodes beyond the end the first copy
// knew), and the first copy's next command must read the anchors again
// before it reads a node, or it finds children "outside the file".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::CliResult;
using testing::LiveCli;
using testing::TempDir;

// Commands that append records with ids from..to (call K<id>).
std::vector<std::string> Appends(int from, int to) {
  std::vector<std::string> cmds;
  for (int i = from; i <= to; ++i) {
    cmds.push_back("APPEND BLANK");
    cmds.push_back("REPLACE id WITH " + std::to_string(i) + ", call WITH 'K" + std::to_string(i) +
                   "'");
  }
  return cmds;
}

class SharedIndexViewTest : public ::testing::Test {
 protected:
  // A new folder with a table of 100 records: both indexes have two levels,
  // so the other copy's appends add leaves under a root this copy has read
  // already.
  void MakeTable() {
    dir_ = std::make_unique<TempDir>();
    std::vector<std::string> cmds = {"CREATE t (id N 6, call C 10)", "USE t EXCLUSIVE"};
    for (const std::string& c : Appends(1, 100)) cmds.push_back(c);
    cmds.push_back("INDEX ON call TO call");
    cmds.push_back("INDEX ON id TO id");
    CliResult r = testing::RunCli(dir_->path(), cmds);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  // This copy opens the table shared and runs `first`; another copy then
  // appends records 101..160 in shared use.
  void OpenThenAnotherCopyAppends(LiveCli& cli, const std::vector<std::string>& first) {
    cli.Send("USE t INDEX call, id");
    for (const std::string& c : first) cli.Send(c);
    cli.Send("? 'ready'");
    ASSERT_TRUE(cli.WaitFor("ready\n")) << cli.out();
    std::vector<std::string> cmds = {"USE t INDEX call, id"};
    for (const std::string& c : Appends(101, 160)) cmds.push_back(c);
    CliResult r = testing::RunCli(dir_->path(), cmds);
    ASSERT_EQ(r.status, 0) << r.err;
  }

  std::unique_ptr<TempDir> dir_;
};

TEST_F(SharedIndexViewTest, SetOrderToAfterAnotherCopysAppendsFindsTheirRecords) {
  // The controlling index is at its end (a SEEK that missed), so SET ORDER
  // TO puts the new controlling index at its end too: its first node read.
  struct Case {
    const char* name;
    std::vector<std::string> first;
  } cases[] = {{"at the end", {"SEEK 'ZZZ'"}}, {"on a record", {"SEEK 'K50'"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeTable();
    LiveCli cli(dir_->path());
    OpenThenAnotherCopyAppends(cli, c.first);
    cli.Send("SET ORDER TO 2");
    cli.Send("GO BOTTOM");
    cli.Send("? 'last', id");
    cli.Send("SEEK 160");
    cli.Send("? 'found', FOUND(), RECNO()");
    cli.CloseInput();
    EXPECT_EQ(cli.Wait(), 0) << cli.out();
    EXPECT_NE(cli.out().find("last    160"), std::string::npos) << cli.out();
    EXPECT_NE(cli.out().find("found .T.        160"), std::string::npos) << cli.out();
  }
}

TEST_F(SharedIndexViewTest, CheckIndexAfterAnotherCopysAppendsSeesTheWholeTree) {
  for (int order : {1, 2}) {
    SCOPED_TRACE(order);
    MakeTable();
    LiveCli cli(dir_->path());
    OpenThenAnotherCopyAppends(cli, {});
    cli.Send("CHECK INDEX " + std::to_string(order));
    cli.CloseInput();
    EXPECT_EQ(cli.Wait(), 0) << cli.out();
    EXPECT_NE(cli.out().find("ok: 160 keys"), std::string::npos) << cli.out();
  }
}

}  // namespace
}  // namespace kelvane
