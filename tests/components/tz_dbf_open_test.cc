// Opening and reopening the table component: Active, Exclusive and the file
// name switch the table; a second program holding the table exclusively
// makes the open fail as an engine error, shown or not by ErrorMode; memo
// fields through the object interface.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "components/component_errors.h"
#include "components/data_set.h"
#include "components/session.h"
#include "components/tz_dbf.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/index_manager.h"
#include "engine/startup.h"
#include "engine/table/work_areas.h"
#include "tests/components/component_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::RecordingLink;
using Log = std::vector<std::string>;

std::vector<std::string> g_halts;

// In a second program: a fresh engine and the table component `t` (named
// `name`) opened over the existing table `path`.
void OpenAsAnotherProgram(TTzDbf& t, const std::string& name, const std::string& path,
                          bool exclusive = false) {
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  TzDbfSettings s;
  s.Name = name;
  s.DbfFileName = path;
  s.Exclusive = exclusive;
  s.Active = true;
  t.LoadSettings(s);
}

class TzDbfOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StartEngineAndComponents();
    g_halts.clear();
    SetFatalDisplay([](const std::string& m) { g_halts.push_back(m); });
    SetHaltHook([](int) {});
  }
  void TearDown() override {
    SetFatalDisplay(nullptr);
    SetHaltHook(nullptr);
    ShowErrorsOff();
    ResetComponentErrors();
    ResetEngine();
  }
  TzDbfSettings Settings(const std::string& name) const {
    TzDbfSettings s;
    s.Name = "Club";
    s.DbfFileName = dir.File(name);
    s.DbfFields = {"call, C, 10, 0", "notes, M, 10, 0", "born, D, 8, 0", "qsl, L, 1, 0",
                   "power, N, 6, 1"};
    s.Active = true;
    return s;
  }
  kelvane::testing::TempDir dir;
};

TEST_F(TzDbfOpenTest, ActiveExclusiveAndFileNameCloseAndReopen) {
  TTzDbf t;
  RecordingLink link;
  link.SetDataSource(&t);
  t.LoadSettings(Settings("club.dbf"));
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(link.Take(), (Log{"active"}));
  uint8_t area = t.OwnArea();
  Select(area);
  EXPECT_FALSE(IsExclusive());

  t.SetExclusive(true);
  EXPECT_EQ(link.Take(), (Log{"inactive", "active"}));
  Select(t.OwnArea());
  EXPECT_TRUE(IsExclusive());

  t.SetActive(false);
  EXPECT_FALSE(t.IsOpen());
  EXPECT_EQ(t.OwnArea(), 0);
  EXPECT_FALSE(t.DataSet()->Active());
  EXPECT_EQ(link.Take(), (Log{"inactive"}));
  t.SetDbfName(dir.File("other"));  // not active: only the name changes
  EXPECT_FALSE(t.IsOpen());
  EXPECT_FALSE(Eng().Fs->Exists(dir.File("other.dbf")));
  t.SetDbfName(dir.File("club.dbf"));
  t.SetActive(true);
  EXPECT_TRUE(t.IsOpen());
  t.SetDbfName("");
  EXPECT_FALSE(t.IsOpen());
}

TEST_F(TzDbfOpenTest, BeforeLoadingOnlyTheWishIsKept) {
  TTzDbf t;
  TzDbfSettings s = Settings("club.dbf");
  t.SetName(s.Name);
  t.DbfFields = s.DbfFields;
  t.SetDbfName(s.DbfFileName);
  t.SetActive(true);
  EXPECT_TRUE(t.Active());  // the wish
  EXPECT_FALSE(t.IsOpen());
  EXPECT_FALSE(Eng().Fs->Exists(s.DbfFileName));
  t.Loaded();
  EXPECT_TRUE(t.IsOpen());
  EXPECT_TRUE(t.DataSet()->Active());
}

TEST_F(TzDbfOpenTest, TableHeldExclusivelyByAnotherProgram) {
  TTzDbf first;
  TzDbfSettings s = Settings("club.dbf");
  first.LoadSettings(s);
  ASSERT_TRUE(first.IsOpen());
  first.SetActive(false);

  std::string path = s.DbfFileName;
  kelvane::testing::ChildProcess child([path](kelvane::testing::ChildChannel& ch) {
    TTzDbf holder;
    OpenAsAnotherProgram(holder, "Holder", path, /*exclusive=*/true);
    ch.Send(holder.IsOpen() ? "held" : "failed");
    ch.Receive();
    return 0;
  });
  child.Expect("held");

  // ErrorMode 2: the engine error is shown (and ends the program).
  ShowErrorsOn();
  first.SetActive(true);
  EXPECT_FALSE(first.IsOpen());
  ASSERT_EQ(g_halts.size(), 1u);
  EXPECT_EQ(g_halts[0].rfind("File sharing violation (Error # 32)", 0), 0u) << g_halts[0];

  // ErrorMode 1: the open is tried with error display off.
  g_halts.clear();
  SetErrorMode(1);
  first.SetActive(true);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(g_halts.empty());
  EXPECT_EQ(Eng().ErrCode, 32);
  EXPECT_TRUE(Eng().ShowErrors);  // switched back on after the open
  ShowErrorsOff();

  child.Send("go");
  EXPECT_EQ(child.Wait(), 0);
  first.SetActive(true);
  EXPECT_TRUE(first.IsOpen());
}

// Another program holds the record lock: the data set's post is refused,
// the edit and the typed value stay, and the post succeeds once the lock is
// released.
TEST_F(TzDbfOpenTest, PostRefusedWhileAnotherProgramLocksTheRecord) {
  TTzDbf t;
  TzDbfSettings s = Settings("club.dbf");
  t.LoadSettings(s);
  ASSERT_TRUE(t.IsOpen());
  t.ClearRecord();
  t.SetCField("call", "OLD");
  ASSERT_TRUE(t.ALock());
  t.Append();
  t.UnLock();

  std::string path = s.DbfFileName;
  kelvane::testing::ChildProcess child([path](kelvane::testing::ChildChannel& ch) {
    TTzDbf other;
    OpenAsAnotherProgram(other, "Other", path);
    other.GoTop();
    ch.Send(other.RLock() ? "locked" : "refused");
    ch.Receive();
    other.UnLock();
    ch.Send("unlocked");
    ch.Receive();
    return 0;
  });
  child.Expect("locked");
  TTzDataSet* ds = t.DataSet();
  ds->First();
  ds->FieldByName("call")->SetText("NEW");
  EXPECT_FALSE(ds->Post());
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(ds->FieldByName("call")->AsText(), "NEW");
  t.GoTop();  // the table on disk is unchanged (this also ends the edit)
  EXPECT_EQ(t.GetField("call"), "OLD       ");
  ds->FieldByName("call")->SetText("NEW");
  child.Send("release");
  child.Expect("unlocked");
  EXPECT_TRUE(ds->Post());
  EXPECT_EQ(t.GetField("call"), "NEW       ");
  child.Send("end");
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(TzDbfOpenTest, HideDeletedRecsAppliesToEveryMethod) {
  TTzDbf t;
  TzDbfSettings s = Settings("club.dbf");
  s.HideDeletedRecs = true;
  t.LoadSettings(s);
  for (const char* c : {"A", "B", "C"}) {
    t.ClearRecord();
    t.SetCField("call", c);
    ASSERT_TRUE(t.ALock());
    t.Append();
    t.UnLock();
  }
  t.Go(2);
  ASSERT_TRUE(t.RLock());
  t.DeleteRec();
  t.UnLock();
  Eng().HideDeleted = false;  // as another component might have left it
  t.GoTop();
  EXPECT_TRUE(Eng().HideDeleted);
  t.Skip(1);
  EXPECT_EQ(t.RecNo(), 3);
  RecordingLink grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(&t);
  t.DataSet()->First();
  EXPECT_EQ(testing::WindowCalls(t.DataSet()), (Log{"A", "C"}));
}

// A log in a folder whose name holds blanks, a quote and a non-ASCII
// letter: the table opens, its index is built and rebuilt by PACK inside
// the folder, and nothing is written beside it.
TEST_F(TzDbfOpenTest, LogInAFolderWithBlanksAndQuotesKeepsItsIndexInside) {
  const std::string folder = dir.File("my log \u00fc'");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  TzDbfSettings s = Settings("x");
  s.DbfFileName = folder + "/vestra.dbf";
  s.IndexList = {"1," + folder + "/call.ndx,CALL"};
  TTzDbf t;
  t.LoadSettings(s);
  ASSERT_TRUE(t.IsOpen()) << Eng().ErrText;
  for (const char* c : {"W1AW", "DL1AB", "G4XYZ"}) {
    t.ClearRecord();
    t.SetCField("call", c);
    ASSERT_TRUE(t.ALock());
    t.Append();
    t.UnLock();
  }
  t.Go(1);
  ASSERT_TRUE(t.RLock());
  t.DeleteRec();
  t.UnLock();
  ASSERT_TRUE(t.Pack()) << Eng().ErrText;
  EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  Select(t.OwnArea());
  EXPECT_EQ(IndexPathAt(1), folder + "/call.ndx");
  t.GoTop();
  EXPECT_EQ(t.GetField("call"), "DL1AB     ");
  t.SetActive(false);
  t.SetActive(true);
  ASSERT_TRUE(t.IsOpen()) << Eng().ErrText;
  t.GoBottom();
  EXPECT_EQ(t.GetField("call"), "G4XYZ     ");
  EXPECT_FALSE(Eng().Fs->Exists(dir.File("my.ndx")));
  EXPECT_FALSE(Eng().Fs->Exists(dir.File("my.dbf")));
}

TEST_F(TzDbfOpenTest, MemoLinesWrittenAndReadBack) {
  TTzDbf t;
  t.LoadSettings(Settings("club.dbf"));
  ASSERT_TRUE(t.IsOpen());
  RecordingLink link;
  link.SetDataSource(&t);
  link.Take();
  t.ClearRecord();
  t.SetCField("call", "OE1XYZ");
  t.GetMField("NOTES", {"first line", "", "third"});
  EXPECT_EQ(link.Take(), (Log{"record", "record", "record"}));
  ASSERT_TRUE(t.ALock());
  t.Append();
  t.UnLock();
  EXPECT_EQ(t.GetField("notes"), "MEMO");
  EXPECT_EQ(t.DataSet()->FieldByName("notes")->AsText(), "MEMO");
  std::vector<std::string> lines;
  t.GetMemo(2, lines);
  // The memo file's reading rule gives one more, empty, line after the
  // last line end.
  EXPECT_EQ(lines, (std::vector<std::string>{"first line", "", "third", ""}));
  // The other field types through the data set.
  TTzDataSet* ds = t.DataSet();
  ds->FieldByName("qsl")->SetText("yes");
  ds->FieldByName("power")->SetText("12.5");
  ds->FieldByName("born")->SetText("3/4/1990");
  ASSERT_TRUE(ds->Post());
  EXPECT_EQ(t.GetField("qsl"), "Y");
  EXPECT_EQ(t.GetField("power"), "  12.5");
  EXPECT_EQ(t.GetField("born"), "03/04/90");
  EXPECT_EQ(ds->FieldByName("power")->AsText(), "12.5");
}

}  // namespace
}  // namespace kelvane
