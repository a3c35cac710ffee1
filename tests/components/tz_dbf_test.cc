// The table component over real files: creation from the field list, the
// USE text and alias, the index policies, record counts after a crash, the
// name rules, the object interface's field access and errors, and the
// event sequences of the logbook's commands.
#include "components/tz_dbf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/component_errors.h"
#include "components/data_set.h"
#include "components/session.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/index_check.h"
#include "engine/index/index_manager.h"
#include "engine/startup.h"
#include "engine/table/filter_search.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"
#include "tests/components/component_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::RecordingLink;
using Log = std::vector<std::string>;

const std::vector<std::string> kLogFields = {
    "call, C, 10, 0",  "name, C, 25, 0",  "cat, C, 10, 0", "qth, C, 25, 0",    "country, C, 15, 0",
    "email, C, 35, 0", "hpage, C, 35, 0", "rem, C, 45, 0", "pixname, C, 12, 0"};

uint32_t U32(const std::string& b, size_t at) {
  return uint32_t{uint8_t(b[at])} | uint32_t{uint8_t(b[at + 1])} << 8 |
         uint32_t{uint8_t(b[at + 2])} << 16 | uint32_t{uint8_t(b[at + 3])} << 24;
}

class TzDbfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::StartEngineAndComponents();
    ComponentUiHooks hooks;
    hooks.Message = [this](const std::string&, const std::string& text) { shown.push_back(text); };
    SetComponentUiHooks(hooks);
  }
  void TearDown() override {
    tables.clear();
    ResetComponentErrors();
    ResetEngine();
  }

  TzDbfSettings LogSettings() const {
    TzDbfSettings s;
    s.Name = "TzDbf1";
    s.DbfFileName = dbf();
    s.DbfFields = kLogFields;
    s.IndexList = {"1," + ndx() + ",CALL"};
    s.CreateIndex = ciNotFound;
    s.AutoFixRecCount = true;
    s.Active = true;
    return s;
  }
  TTzDbf* Open(const TzDbfSettings& s) {
    tables.push_back(std::make_unique<TTzDbf>());
    TTzDbf* t = tables.back().get();
    t->OnBeforeMakeIndex = [this](const std::string& name, bool& can) {
      made.push_back("before " + name);
      can = allow_make;
    };
    t->OnAfterMakeIndex = [this](const std::string& name) { made.push_back("after " + name); };
    t->LoadSettings(s);
    return t;
  }
  void Close(TTzDbf* t) {
    for (auto it = tables.begin(); it != tables.end(); ++it)
      if (it->get() == t) {
        tables.erase(it);
        return;
      }
  }
  // Appends records with the given call signs through the component.
  void AddCalls(TTzDbf* t, const std::vector<std::string>& calls) {
    for (const std::string& c : calls) {
      t->ClearRecord();
      t->SetCField("CALL", c);
      ASSERT_TRUE(t->ALock());
      t->Append();
      t->UnLock();
    }
  }
  std::vector<std::string> CallsInOrder(TTzDbf* t) {
    std::vector<std::string> out;
    t->GoTop();
    while (!t->dEOF()) {
      std::string c = t->GetField("call");
      while (!c.empty() && c.back() == ' ') c.pop_back();
      out.push_back(c);
      t->Skip(1);
    }
    return out;
  }
  std::string dbf() const { return dir.File("vestra.dbf"); }
  std::string ndx() const { return dir.File("call.ndx"); }

  kelvane::testing::TempDir dir;
  std::vector<std::unique_ptr<TTzDbf>> tables;
  std::vector<std::string> shown, made;
  bool allow_make = true;
};

TEST_F(TzDbfTest, CreatesTheMissingTableWithTheNineFieldsAndOpensIt) {
  TTzDbf* t = Open(LogSettings());
  ASSERT_TRUE(t->IsOpen()) << Eng().ErrCode << " " << Eng().ErrText;
  EXPECT_TRUE(t->Active());
  EXPECT_TRUE(shown.empty());
  std::string bytes = kelvane::testing::ReadFileBytes(dbf());
  ASSERT_GE(bytes.size(), 32u);
  uint16_t header_len = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8;
  uint16_t rec_len = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
  EXPECT_EQ((header_len - 33) / 32, 9);
  EXPECT_EQ(rec_len, 1 + 10 + 25 + 10 + 25 + 15 + 35 + 35 + 45 + 12);
  EXPECT_EQ(U32(bytes, 4), 0u);
  EXPECT_EQ(bytes.substr(32, 4), std::string("CALL", 4));
  EXPECT_EQ(bytes[32 + 11], 'C');
  // The alias is the component's name, the index was built and opened.
  Select(t->OwnArea());
  EXPECT_EQ(AreaAlias(), "TZDBF1");
  EXPECT_EQ(made, (Log{"before " + ndx(), "after " + ndx()}));
  EXPECT_TRUE(Eng().Fs->Exists(ndx()));
  // The data set has one field per table field, named in lower case.
  TTzDataSet* ds = t->DataSet();
  EXPECT_TRUE(ds->Active());
  ASSERT_EQ(ds->FieldCount(), 9);
  EXPECT_EQ(ds->Fields()[8]->FieldName(), "pixname");
  EXPECT_EQ(t->RecCount(), 0);

  // A second start opens the existing files and changes nothing.
  Close(t);
  std::string before = kelvane::testing::ReadFileBytes(dbf());
  made.clear();
  TTzDbf* again = Open(LogSettings());
  EXPECT_TRUE(again->IsOpen());
  EXPECT_TRUE(made.empty());
  Close(again);
  EXPECT_EQ(kelvane::testing::ReadFileBytes(dbf()), before);
}

// The logbook's own settings, with the relative names it uses: the files
// appear in the working directory.
TEST_F(TzDbfTest, LogTableSettingsCreateBothFilesInTheWorkingDirectory) {
  char old_cwd[4096];
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  TzDbfSettings s = LogSettings();
  s.DbfFileName = "vestra.dbf";
  s.IndexList = {"1,call.ndx,CALL"};
  TTzDbf* t = Open(s);
  EXPECT_TRUE(t->IsOpen());
  EXPECT_EQ(made, (Log{"before call.ndx", "after call.ndx"}));
  Close(t);
  EXPECT_EQ(chdir(old_cwd), 0);
  EXPECT_TRUE(Eng().Fs->Exists(dbf()));
  EXPECT_TRUE(Eng().Fs->Exists(ndx()));
}

TEST_F(TzDbfTest, IndexControlsTheOrderOfTheRecords) {
  TTzDbf* t = Open(LogSettings());
  AddCalls(t, {"W3X", "A1B", "K2C"});
  EXPECT_EQ(CallsInOrder(t), (Log{"A1B", "K2C", "W3X"}));
  EXPECT_EQ(t->RecCount(), 3);

  // A post through the data set that changes the key moves the record in
  // the index; the window follows it.
  RecordingLink grid;
  grid.SetBufferCount(3);
  grid.SetDataSource(t);
  TTzDataSet* ds = t->DataSet();
  ds->First();
  EXPECT_EQ(testing::WindowCalls(ds), (Log{"A1B", "K2C", "W3X"}));
  ds->FieldByName("call")->SetText("ZZZ");
  ASSERT_TRUE(ds->Post());
  EXPECT_EQ(testing::WindowCalls(ds), (Log{"K2C", "W3X", "ZZZ"}));
  EXPECT_EQ(ds->FieldByName("call")->AsText(), "ZZZ");
  EXPECT_EQ(CallsInOrder(t), (Log{"K2C", "W3X", "ZZZ"}));
}

TEST_F(TzDbfTest, VerifyHeaderRebuildsOnlyAnIndexWhoseCountIsStale) {
  TTzDbf* t = Open(LogSettings());
  AddCalls(t, {"B", "A"});
  Close(t);
  // Records added while the index is not open leave its count behind.
  TzDbfSettings plain = LogSettings();
  plain.IndexList.clear();
  t = Open(plain);
  AddCalls(t, {"C"});
  Close(t);

  TzDbfSettings verify = LogSettings();
  verify.CreateIndex = ciVerifyHeader;
  made.clear();
  t = Open(verify);
  EXPECT_TRUE(t->IsOpen());
  EXPECT_EQ(made, (Log{"before " + ndx(), "after " + ndx()}));
  EXPECT_EQ(CallsInOrder(t), (Log{"A", "B", "C"}));
  Close(t);
  made.clear();
  t = Open(verify);
  EXPECT_TRUE(made.empty());  // counts agree: opened unchanged
  EXPECT_EQ(CallsInOrder(t), (Log{"A", "B", "C"}));
}

TEST_F(TzDbfTest, AlwaysRebuildsAndAnUnusableIndexIsRebuilt) {
  TTzDbf* t = Open(LogSettings());
  AddCalls(t, {"Z", "Y"});
  Close(t);
  TzDbfSettings always = LogSettings();
  always.CreateIndex = ciAlways;
  for (int i = 0; i < 2; ++i) {
    made.clear();
    t = Open(always);
    EXPECT_EQ(made.size(), 2u);
    Close(t);
  }
  // A file that is not an index: rebuilt under ciNotFound.
  kelvane::testing::WriteFileBytes(ndx(), std::string(2048, 'x'));
  made.clear();
  t = Open(LogSettings());
  EXPECT_TRUE(t->IsOpen());
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(CallsInOrder(t), (Log{"Y", "Z"}));
}

TEST_F(TzDbfTest, RefusedIndexBuildLeavesTheTableOpenButTheComponentClosed) {
  allow_make = false;
  TTzDbf* t = Open(LogSettings());
  EXPECT_FALSE(t->IsOpen());
  EXPECT_FALSE(t->DataSet()->Active());
  EXPECT_EQ(Eng().ErrCode, 2);
  EXPECT_EQ(made, (Log{"before " + ndx(), "before " + ndx()}));  // two attempts
  EXPECT_NE(t->OwnArea(), 0);
  EXPECT_EQ(t->RecCount(), 0);  // the methods still work on the open area
}

// A call.ndx that missed a key change (its program was killed between the
// record write and the key move) is rebuilt at the open, which goes on.
TEST_F(TzDbfTest, AStaleIndexIsRebuiltAtTheOpen) {
  TTzDbf* t = Open(LogSettings());
  AddCalls(t, {"B", "C", "D"});
  Close(t);
  // Record 2's call changes in the table only.
  ASSERT_TRUE(USE(dbf() + " EXCLUSIVE")) << Eng().ErrText;
  ASSERT_TRUE(GO(2));
  Poke("A", 1, 2);
  CloseAll();
  made.clear();
  t = Open(LogSettings());
  EXPECT_TRUE(t->IsOpen()) << Eng().ErrText;
  EXPECT_EQ(made, (Log{"before " + ndx(), "after " + ndx()}));
  EXPECT_TRUE(CheckIndex(1).ok);
  Close(t);
}

TEST_F(TzDbfTest, AutoFixRecCountOpensAStaleHeaderWithTheTrueCount) {
  TzDbfSettings s = LogSettings();
  s.IndexList.clear();
  s.Exclusive = true;  // no refresh from the file size while open
  TTzDbf* t = Open(s);
  AddCalls(t, {"A", "B", "C"});
  Close(t);
  std::string bytes = kelvane::testing::ReadFileBytes(dbf());
  bytes[4] = 1;  // header says 1 record, as after a crash
  kelvane::testing::WriteFileBytes(dbf(), bytes);

  s.AutoFixRecCount = false;  // every open takes the true count all the same
  t = Open(s);
  EXPECT_EQ(t->RecCount(), 3);
  Close(t);
  kelvane::testing::WriteFileBytes(dbf(), bytes);
  s.AutoFixRecCount = true;
  t = Open(s);
  EXPECT_EQ(t->RecCount(), 3);
  EXPECT_FALSE(Eng().RecountOnOpen);  // only for the duration of the open
}

TEST_F(TzDbfTest, FileNamesMustBeAlphanumericAndGetTheirExtension) {
  TTzDbf t;
  try {
    t.SetDbfName(dir.File("my-log.dbf"));
    ADD_FAILURE() << "accepted";
  } catch (const EVaruzError& e) {
    EXPECT_EQ(e.what(), "Wrong database name (must be alphanumeric):\r\n'" +
                            dir.File("my-log.dbf") + "' [SetDbfName]");
  }
  EXPECT_EQ(t.DbfFileName(), "");
  t.SetDbfName(" \tlog_2 ");
  EXPECT_EQ(t.DbfFileName(), "log_2.dbf");
  t.SetDbfName("CLUB");
  EXPECT_EQ(t.DbfFileName(), "CLUB.DBF");
  t.SetDbfName("a/b/Old.Dbf");
  EXPECT_EQ(t.DbfFileName(), "a/b/Old.Dbf");
}

TEST_F(TzDbfTest, NamesMustDifferInTheirFirstTenCharacters) {
  TTzDbf a, b;
  a.SetName("LogTable01");
  b.SetName("Other");
  b.SetName("logtable01b");  // same alias, other case
  EXPECT_EQ(b.Name(), "Other");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], LoadMessage(57373));
  b.SetName(" \t ");
  EXPECT_EQ(b.Name(), "Other");
  EXPECT_EQ(shown.back(), "This field cannot be left empty!");
  a.SetName("LOGTABLE01");  // its own name in another case is fine
  EXPECT_EQ(a.Name(), "LOGTABLE01");
  EXPECT_EQ(Session().FindByAlias("logtable01XYZ"), &a);
}

TEST_F(TzDbfTest, FieldAccessByNameAndItsErrors) {
  TTzDbf* t = Open(LogSettings());
  AddCalls(t, {"DL1ABC"});
  t->GoTop();
  EXPECT_EQ(t->GetField("pixname"), t->GetField("PIXNAME"));
  EXPECT_EQ(t->GetField("CALL"), "DL1ABC    ");
  EXPECT_EQ(t->GetField("callXXXXXXXXXX").size(), 0u);  // cut to 10 first: unknown
  t->SetCField("pixname", "a_very_long_picture_name.jpg");
  EXPECT_EQ(t->GetField("pixname"), "a_very_long_");

  Eng().ErrCode = 0;
  EXPECT_EQ(t->GetField("nosuch"), "");
  EXPECT_EQ(Eng().ErrCode, 220);
  EXPECT_EQ(Eng().ErrText, "Field 'nosuch' not in '" + t->DbfFileName() + "' [GetField]");
  Eng().ErrCode = 0;
  t->GetMField("call", {"x"});
  EXPECT_EQ(Eng().ErrCode, 220);
  EXPECT_EQ(Eng().ErrText,
            "'GetMField()' expects field 'call' to be of type:\r\n'memo'.'call' actually is: "
            "'Character' [GetMField]");
}

TEST_F(TzDbfTest, BookmarkOfAnEmptyTableIsTheEndFlag) {
  TTzDbf* t = Open(LogSettings());
  int32_t recno = -1;
  EXPECT_EQ(t->GetBookmark(recno), 2);
  EXPECT_EQ(recno, 0);
}

// The event sequences the window's controls hear for the logbook's commands.
TEST_F(TzDbfTest, LogbookCommandsNotifyTheControlsOnce) {
  TzDbfSettings s = LogSettings();
  s.IndexList.clear();  // record order
  TTzDbf* t = Open(s);
  AddCalls(t, {"A", "B", "C"});
  t->GoTop();
  RecordingLink edit, grid;
  grid.SetBufferCount(3);
  edit.SetDataSource(t);
  grid.SetDataSource(t);
  edit.Take();
  grid.Take();
  TTzDataSet* ds = t->DataSet();
  TTzField* call = ds->FieldByName("call");

  // Next record (Hold, Skip, Release).
  ds->HoldNotifications();
  t->Skip(1);
  EXPECT_TRUE(edit.log.empty());
  ds->ReleaseNotifications();
  EXPECT_EQ(edit.Take(), (Log{"changed"}));
  EXPECT_EQ(grid.Take(), (Log{"changed"}));
  EXPECT_EQ(call->AsText(), "B");

  // Next on the last record: Skip goes to the end, Skip back, once refreshed.
  t->Go(3);
  edit.Take();
  ds->HoldNotifications();
  t->Skip(1);
  if (t->dEOF()) t->Skip(-1);
  ds->ReleaseNotifications();
  EXPECT_EQ(edit.Take(), (Log{"changed"}));
  EXPECT_EQ(call->AsText(), "C");

  // Add a record: the image is cleared and filled, then appended.
  t->ClearRecord();
  for (const char* f : {"CALL", "NAME", "QTH", "COUNTRY", "EMAIL", "HPAGE", "REM", "PIXNAME"})
    t->SetCField(f, "");
  ASSERT_TRUE(t->ALock());
  t->Append();
  t->UnLock();
  Log want(9, "record");
  want.push_back("changed");
  EXPECT_EQ(edit.Take(), want);
  EXPECT_EQ(t->RecCount(), 4);
  EXPECT_EQ(call->AsText(), "");

  // Post: the user types into the call edit, then the post command.
  grid.Take();
  call->SetText("D4EF");
  EXPECT_EQ(edit.Take(), (Log{"check", "editing", "record call"}));
  ds->HoldNotifications();
  ASSERT_TRUE(t->RLock());
  t->Replace();
  t->UnLock();
  ds->ReleaseNotifications();
  EXPECT_EQ(edit.Take(), (Log{"browsing", "changed"}));
  EXPECT_EQ(call->AsText(), "D4EF");
  EXPECT_EQ(CallsInOrder(t), (Log{"A", "B", "C", "D4EF"}));

  // Abort / delete: the record is removed and the first one is current.
  t->GoTop();
  edit.Take();
  ds->HoldNotifications();
  ASSERT_TRUE(t->RLock());
  t->DeleteRec();
  t->Pack();
  t->UnLock();
  t->GoTop();
  ds->ReleaseNotifications();
  EXPECT_EQ(edit.Take(), (Log{"changed"}));
  EXPECT_EQ(t->RecCount(), 3);
  EXPECT_EQ(call->AsText(), "B");
}

TEST_F(TzDbfTest, CreationFailureIsAComponentMessageShownOnlyInModeTwo) {
  TzDbfSettings s = LogSettings();
  s.DbfFileName = dir.File("missing_dir/vestra.dbf");
  s.IndexList.clear();
  TTzDbf* t = Open(s);
  EXPECT_FALSE(t->IsOpen());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Could not create '" + s.DbfFileName + "'");
  Close(t);
  shown.clear();
  SetErrorMode(1);
  t = Open(s);
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(t->IsOpen());
}

TEST_F(TzDbfTest, FaultyFieldListStopsWithTheRangeCheckError) {
  const std::vector<std::string> bad = {"pic, P, 10, 0", "n, N, 20, 0", "n, N, 10, 16",
                                        "n, N, 5, 4", "c, C, 255, 0"};
  for (const std::string& line : bad) {
    SCOPED_TRACE(line);
    TzDbfSettings s = LogSettings();
    s.DbfFields = {"call, C, 10, 0", line};
    s.IndexList.clear();
    s.Active = false;
    TTzDbf* t = Open(s);
    Eng().ErrCode = 0;
    EXPECT_FALSE(t->CreateFromFieldList());
    EXPECT_EQ(Eng().ErrCode, 201);
    EXPECT_FALSE(Eng().Fs->Exists(dbf()));
    Close(t);
  }
  TzDbfSettings s = LogSettings();
  s.DbfFields = {"call, C, 10", "x, X, 1, 0"};  // two commas only
  s.Active = false;
  s.CreateIfNotFound = false;
  TTzDbf* t = Open(s);
  EXPECT_FALSE(t->CreateFromFieldList());
  s.DbfFields = {};
  Close(t);
  shown.clear();
  t = Open(s);
  EXPECT_FALSE(t->CreateFromFieldList());
  EXPECT_EQ(shown, (Log{"FieldList.Count is <= 0 trying to create a database"}));
}

TEST_F(TzDbfTest, IndexListLinesPassBlanksOnAndNeedAnIntegerPosition) {
  IndexListEntry e = ParseIndexLine("1, call.ndx, CALL");
  EXPECT_EQ(e.Position, 1);
  EXPECT_EQ(e.File, " call.ndx");
  EXPECT_EQ(e.Key, " CALL");
  e = ParseIndexLine(",x.ndx,UPPER(NAME)");
  EXPECT_EQ(e.Position, 0);
  EXPECT_EQ(e.Key, "UPPER(NAME)");
  EXPECT_EQ(ParseIndexLine("2,only").File, "only");
  EXPECT_EQ(ParseIndexLine("1,k," + std::string(150, 'K')).Key.size(), 100u);
  EXPECT_THROW(ParseIndexLine("one,x.ndx,CALL"), EVaruzError);
}

// A method on a closed table ends the program with 1103 naming the method.
TEST_F(TzDbfTest, MethodOnAClosedTableEndsTheProgram) {
  for (bool show : {true, false}) {
    SCOPED_TRACE(show);
    kelvane::testing::ChildProcess child([show](kelvane::testing::ChildChannel& ch) {
      static kelvane::testing::ChildChannel* channel = nullptr;
      channel = &ch;
      SetFatalDisplay([](const std::string& message) { channel->Send(message); });
      Eng().ShowErrors = show;
      TTzDbf t;
      t.GoTop();
      ch.Send("still running");
      return 0;
    });
    child.Expect("Invalid Operation  (Error # 1103) Database is not open [GoTop]");
    EXPECT_EQ(child.Wait(), ExitStatusFor(1103));
  }
}

}  // namespace
}  // namespace kelvane
