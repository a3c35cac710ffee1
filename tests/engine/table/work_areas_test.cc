/*
 * Tests opening, selecting and closing tables in the 33 work areas, then path names, country
 * settings, start-up and shutdown. The WorkAreasTest cases reset the engine around each test,
 * write small tables with Make and open them with USE; sharing is checked from outside by opening
 * the same file directly through PosixFs. Failures come from a wrapper put in Eng().Fs, which has
 * to be taken out again before it goes out of scope. The start-up tests that end the program run
 * in a child process and judge it by its exit status and the header bytes it left.
 */
#include "engine/table/work_areas.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/os/fault_file_system.h"
#include "engine/startup.h"
#include "engine/table/country.h"
#include "engine/table/dbf_file.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::ChildChannel;
using testing::ChildProcess;
using testing::Dbf3;
using testing::Record;
using testing::TempDir;
using testing::WriteFileBytes;

// A record is 1 + 6 + 4 = 11 bytes in the file, but its image is 12: a flag byte, a length byte
// with six characters, and a four-byte number. The buffer size tests rely on that 12. Up to n = 99
// CALL fits its width.
Dbf3 Calls(int n) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}, {"QSO", 'N', 4}};
  for (int i = 1; i <= n; ++i) {
    char call[16], qso[16];
    std::snprintf(call, sizeof call, "CALL%02d", i);
    std::snprintf(qso, sizeof qso, "%4d", i);
    t.records.push_back(Record({call, qso}));
  }
  return t;
}

class WorkAreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
  }
  void TearDown() override { ResetEngine(); }
  std::string Make(const std::string& name, int records = 3) {
    WriteFileBytes(dir_.File(name), Calls(records).Bytes());
    return dir_.File(name);
  }
  TempDir dir_;
};

TEST_F(WorkAreasTest, SelectRules) {
  const std::string path = Make("a.dbf");
  ASSERT_TRUE(Select(1));
  ASSERT_TRUE(USE(path + " ALIAS ONE"));
  ASSERT_TRUE(Select(2));
  Make("b.dbf");
  ASSERT_TRUE(USE(dir_.File("b.dbf")));
  // Areas 1 and 2 hold tables, so 0, which asks for a free area, gives 3.
  ASSERT_TRUE(Select(0));
  EXPECT_EQ(Area(), 3);

  EXPECT_FALSE(Select(34));
  EXPECT_EQ(Eng().ErrCode, 220);
  EXPECT_EQ(Eng().ErrText, "Invalid workarea selected = [Select(34)]");
  EXPECT_EQ(Area(), 3);
  EXPECT_FALSE(Select(-1));
  EXPECT_EQ(Area(), 3);

  // All 33 in use.
  for (int i = 3; i <= 33; ++i) {
    Select(i);
    Make("t" + std::to_string(i) + ".dbf", 1);
    ASSERT_TRUE(USE(dir_.File("t" + std::to_string(i) + ".dbf"))) << i << Eng().ErrText;
  }
  EXPECT_FALSE(Select(0));
  EXPECT_EQ(Eng().ErrText, "No free workarea available [Select(0)]");
  EXPECT_EQ(Area(), 33);
  EXPECT_TRUE(CloseAll());
  EXPECT_EQ(Area(), 1);
  for (int i = 1; i <= 33; ++i) EXPECT_EQ(AreaAt(i), nullptr);
}

TEST_F(WorkAreasTest, UseTextParsing) {
  Make("vestra.dbf");
  // Without ALIAS the alias is the file's base name in upper case. Given ones are upper-cased and
  // cut to ten characters, Logbook12345 to LOGBOOK123; ALIAS and EXCLUSIVE may come in either
  // order, and other words are passed over.
  struct Case {
    std::string text;
    bool exclusive;
    const char* alias;
  } cases[] = {
      {dir_.File("vestra"), false, "VESTRA"},
      {"  " + dir_.File("vestra.dbf") + "   alias  TzDbf1  ", false, "TZDBF1"},
      {dir_.File("vestra") + " exclusive", true, "VESTRA"},
      {dir_.File("vestra") + " ALIAS Logbook12345 EXCLUSIVE", true, "LOGBOOK123"},
      {dir_.File("vestra") + " Exclusive alias q", true, "Q"},
      {dir_.File("vestra") + " whatever else", false, "VESTRA"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(USE(c.text)) << c.text << ": " << Eng().ErrText;
    EXPECT_EQ(IsExclusive(), c.exclusive) << c.text;
    EXPECT_EQ(AreaAlias(), c.alias) << c.text;
    EXPECT_EQ(DbfName(), dir_.File("vestra.dbf"));
  }
  ASSERT_TRUE(USE(""));
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  EXPECT_EQ(AreaAlias(), "");
  EXPECT_EQ(DbfName(), "");
  EXPECT_TRUE(IsExclusive());
}

TEST_F(WorkAreasTest, FileNameKeepsItsCaseAndMatchesAnyCase) {
  // A lower-case name without extension finds the upper-case file; the
  // alias is the upper-cased base name.
  WriteFileBytes(dir_.File("CLUB.DBF"), Calls(2).Bytes());
  ASSERT_TRUE(USE(dir_.File("club"))) << Eng().ErrText;
  EXPECT_EQ(AreaAlias(), "CLUB");
  EXPECT_EQ(RecCount(), 2);
  // Relative names are taken from the current directory.
  char cwd[4096];
  // The working directory belongs to the whole process, so it is saved here and set back at the
  // end for the tests that follow.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  Select(2);
  // Area 1 already holds the file under an absolute, lower-case name. The relative spelling,
  // through a directory this test never made, must still count as the same file, so names are
  // compared after being resolved.
  EXPECT_FALSE(USE("./sub/../CLUB.DBF"));
  EXPECT_EQ(Eng().ErrCode, 214) << "the same file under another spelling";
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(WorkAreasTest, UseFailuresLeaveTheAreaEmpty) {
  const std::string path = Make("a.dbf");
  Make("b.dbf");
  ASSERT_TRUE(USE(path + " ALIAS FIRST"));
  uint8_t image[64];
  // The rows run in order against area 2 while area 1 holds a.dbf as FIRST. Buffer and size must
  // come together, and the size must equal the image size of 12, so 20 is refused.
  struct Case {
    std::string text;
    uint8_t* buffer;
    uint16_t size;
    uint16_t code;
    std::string err;
  } cases[] = {
      {path, nullptr, 0, 214, "File: " + path + " is already in use. [USE]"},
      {dir_.File("b.dbf") + " alias first", nullptr, 0, 220,
       "Alias name \"FIRST\" already in use. [USE]"},
      {dir_.File("b.dbf"), image, 0, 220, "Buffer is NIL or size is zero, attempting to open "},
      {dir_.File("b.dbf"), nullptr, 12, 220, "Buffer is NIL or size is zero, attempting to open "},
      {dir_.File("b.dbf"), image, 12, 266,
       "Database record/buffer size mismatch: " + dir_.File("b.dbf") +
           " [USE()]\n\rRecord Size=12, Buffer Size=12"},
      {dir_.File("b.dbf"), image, 20, 266, "Record Size=12, Buffer Size=20"},
      {dir_.File("b linked list"), nullptr, 0, 1101, "[USE("},
      {dir_.File("none"), nullptr, 0, 2,
       "Failure to open " + dir_.File("none.dbf") + " [USE/OpenDbf]"},
  };
  for (const Case& c : cases) {
    Select(2);
    Eng().ErrCode = 0;
    bool ok = USE(c.text, c.buffer, c.size);
    // One row is expected to open: with size 12 the buffer fits, so the row's code and text are
    // not looked at. It is closed at once because the rows after it expect an empty area.
    if (c.code == 266 && c.size == 12) {
      // Image size 1 + 7 + 4 = 12: this one fits and opens.
      EXPECT_TRUE(ok) << Eng().ErrText;
      // The caller's buffer itself becomes the image, so it has to outlive the open table.
      EXPECT_EQ(CurrentWorkArea()->Image, image);
      CloseArea();
      continue;
    }
    EXPECT_FALSE(ok) << c.text;
    EXPECT_EQ(Eng().ErrCode, c.code) << c.text;
    EXPECT_NE(Eng().ErrText.find(c.err), std::string::npos) << c.text << ": " << Eng().ErrText;
    EXPECT_EQ(CurrentWorkArea(), nullptr) << c.text;
  }
  // Nothing of b.dbf is left open: it can be had exclusively.
  Select(2);
  // An exclusive open fails while another handle holds the file, so success shows that the refused
  // calls closed theirs.
  EXPECT_TRUE(USE(dir_.File("b.dbf") + " EXCLUSIVE")) << Eng().ErrText;
}

TEST_F(WorkAreasTest, EmptyTableOpensAtTheEmptyPosition) {
  const std::string path = Make("e.dbf", 0);
  Eng().DateFormat = 1;
  ASSERT_TRUE(USE(path));
  WorkArea& a = *CurrentWorkArea();
  // With no records the position is 0 and both ends are true at once. The image is still filled
  // with a blank record: length byte 6 and six spaces.
  EXPECT_EQ(a.Dbf.RecordNo, 0);
  EXPECT_TRUE(a.Dbf.AtEof && a.Dbf.AtBof);
  EXPECT_EQ(a.Image[0], 0);
  EXPECT_EQ(a.Image[1], 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.Image + 2), 6), "      ");
  EXPECT_EQ(RecNo(), 0);
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(dBOF());
}

TEST_F(WorkAreasTest, CloseAreaWritesTheHeaderAndCallsTheOtherEngines) {
  static int memo_opened, memo_closed, indexes_closed;
  memo_opened = memo_closed = indexes_closed = 0;
  static std::string memo_path;
  Eng().Hooks.memo.OpenMemoFile = [](const std::string& p) {
    ++memo_opened;
    memo_path = p;
  };
  Eng().Hooks.memo.CloseMemoFile = [] { ++memo_closed; };
  Eng().Hooks.index.HasOpenIndexes = [] { return true; };
  Eng().Hooks.index.CloseAllIndexes = [] { ++indexes_closed; };
  Dbf3 t = Calls(1);
  // Version 0x83 marks a table that has a memo file, which is what makes USE call the memo hook.
  t.version = 0x83;
  WriteFileBytes(dir_.File("m.dbf"), t.Bytes());
  ASSERT_TRUE(USE(dir_.File("m.dbf")));
  EXPECT_EQ(memo_opened, 1);
  EXPECT_EQ(memo_path, dir_.File("m"));
  ASSERT_TRUE(CloseArea());
  EXPECT_EQ(memo_closed, 1);
  EXPECT_EQ(indexes_closed, 1);

  // A memo engine that fails: the area stays empty with the memo's code.
  Eng().Hooks.memo.OpenMemoFile = [](const std::string&) { SetError(1003, "memo"); };
  // The hook returns nothing, so USE learns of the failure from the error code it set, and puts
  // its own text around the memo's.
  EXPECT_FALSE(USE(dir_.File("m.dbf")));
  EXPECT_EQ(Eng().ErrCode, 1003);
  EXPECT_EQ(Eng().ErrText, "Problem with memo [USE(" + dir_.File("m.dbf") + ",<@Buffer>,12)]");
  EXPECT_EQ(CurrentWorkArea(), nullptr);
}

TEST_F(WorkAreasTest, OpenModes) {
  const std::string path = Make("m.dbf");
  os::FaultFileSystem spy(os::PosixFs());
  Eng().Fs = &spy;
  // SharedMode off: every open is exclusive, even without EXCLUSIVE.
  Eng().SharedMode = false;
  ASSERT_TRUE(USE(path));
  EXPECT_TRUE(IsExclusive());
  os::FileHandle h;
  // Code 32 is a sharing violation. Asking the file system directly, past the engine, tests the
  // real hold on the file and not just the flag in the area.
  EXPECT_EQ(os::PosixFs().Open(path, os::kModeShared, &h), 32);
  CloseArea();
  Eng().SharedMode = true;
  // Shared: a second shared open elsewhere works; an exclusive one is 32.
  ASSERT_TRUE(USE(path));
  EXPECT_FALSE(IsExclusive());
  ASSERT_EQ(os::PosixFs().Open(path, os::kModeShared, &h), 0);
  // Closed before the exclusive attempt, so that the area's own shared open is what refuses it.
  os::PosixFs().Close(h);
  EXPECT_EQ(os::PosixFs().Open(path, os::kModeExclusive, &h), 32);
  CloseArea();
  // DefaultOpenMode 0x12 forces exclusive.
  Eng().DefaultOpenMode = os::kModeExclusive;
  ASSERT_TRUE(USE(path));
  EXPECT_TRUE(IsExclusive());
  CloseArea();
  Eng().DefaultOpenMode = os::kModeShared;
  // A table another program holds exclusively cannot be opened: 32.
  ASSERT_EQ(os::PosixFs().Open(path, os::kModeExclusive, &h), 0);
  EXPECT_FALSE(USE(path));
  EXPECT_EQ(Eng().ErrCode, 32);
  EXPECT_EQ(Eng().ErrText, "Failure to open " + path + " [USE/OpenDbf]");
  os::PosixFs().Close(h);
  // spy is a local object, so the engine must stop using it before the test returns.
  Eng().Fs = &os::PosixFs();
}

TEST_F(WorkAreasTest, ReopenSwitchesBetweenSharedAndExclusive) {
  const std::string path = Make("r.dbf");
  ASSERT_TRUE(USE(path));
  os::FileHandle h;
  ASSERT_EQ(ReopenDbf(true), 0);
  EXPECT_TRUE(IsExclusive());
  EXPECT_EQ(os::PosixFs().Open(path, os::kModeShared, &h), 32);
  EXPECT_TRUE(GO(2));
  ASSERT_EQ(ReopenDbf(false), 0);
  EXPECT_FALSE(IsExclusive());
  // h stays open across the next call; this second handle is what makes the exclusive reopen fail
  // with 32.
  ASSERT_EQ(os::PosixFs().Open(path, os::kModeShared, &h), 0);
  // Another program has it open: exclusive is refused, shared use goes on.
  EXPECT_EQ(ReopenDbf(true), 32);
  EXPECT_FALSE(IsExclusive());
  EXPECT_TRUE(GO(3)) << Eng().ErrText;
  os::PosixFs().Close(h);
  CloseArea();
  // Opened EXCLUSIVE by USE: 5, nothing changes.
  ASSERT_TRUE(USE(path + " EXCLUSIVE"));
  EXPECT_EQ(ReopenDbf(false), 5);
  EXPECT_TRUE(IsExclusive());
}

TEST_F(WorkAreasTest, ReopenThatCannotGetTheFileBackKeepsTheArea) {
  const std::string path = Make("r.dbf");
  ASSERT_TRUE(USE(path));
  os::FaultFileSystem fault(os::PosixFs());
  Eng().Fs = &fault;
  fault.Inject(os::FsOp::kOpen, 1, 32);  // the exclusive reopen
  fault.Inject(os::FsOp::kOpen, 1, 32);  // and the way back
  EXPECT_EQ(ReopenDbf(true), 32);
  // The area outlives both failed opens but has no usable file, so moving gives 6, while CloseArea
  // still succeeds and frees the area.
  ASSERT_NE(CurrentWorkArea(), nullptr);
  EXPECT_FALSE(GO(2));
  EXPECT_EQ(Eng().ErrCode, 6);
  EXPECT_TRUE(CloseArea()) << Eng().ErrText;
  Eng().Fs = &os::PosixFs();
  EXPECT_TRUE(USE(path + " EXCLUSIVE")) << "nothing of the old open is left";
}

TEST_F(WorkAreasTest, CloseAllClosesEveryAreaAndKeepsTheFirstError) {
  const std::string a = Make("a.dbf"), b = Make("b.dbf");
  Select(1);
  ASSERT_TRUE(USE(a));
  Select(5);
  ASSERT_TRUE(USE(b));
  // Marks b as changed so that closing it has a header to write, which makes its closing visible
  // in the file.
  CurrentWorkArea()->Dbf.FileState = kFileRewritten;
  os::FaultFileSystem fault(os::PosixFs());
  Eng().Fs = &fault;
  // The first close is a's in area 1. CloseAll must go on to area 5 and still report this error,
  // not the result of the later close.
  fault.Inject(os::FsOp::kClose, 1, 6);
  EXPECT_FALSE(CloseAll());
  EXPECT_EQ(Eng().ErrCode, 6);
  EXPECT_EQ(Eng().ErrText, "File:  " + a + " [CloseDbf(" + a + ")]");
  EXPECT_EQ(AreaAt(1), nullptr);
  EXPECT_EQ(AreaAt(5), nullptr);
  EXPECT_EQ(Area(), 1);
  Eng().Fs = &os::PosixFs();
  EXPECT_EQ(testing::ReadFileBytes(b)[1], char(Eng().Fs->Today().year - 1900))
      << "b's header still written";
}

TEST_F(WorkAreasTest, UpperNameTable) {
  struct Case {
    unsigned char in, out;
  } cases[] = {{'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},   {0x84, 0x8E},
               {0x94, 0x99}, {0x81, 0x9A}, {0xA4, 0xA5}, {0x82, 0x90}, {0x86, 0x8F},
               {0x87, 0x80}, {0x91, 0x92}, {0xE1, 0xE1}, {0x8E, 0x8E}};
  // The values are kept unsigned and cast for the call, because codes from 0x80 up turn negative
  // where char is signed and would not compare equal.
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned char>(UpperName(static_cast<char>(c.in))), c.out) << int(c.in);
  }
}

// The added extension takes the case of the name: CLUB gives CLUB.DBF, while vestra and the mixed
// Log Book get lower case. A dot in a directory or at the start of a name begins no extension, and
// trailing blanks are dropped.
TEST(PathsTest, ExtensionRules) {
  struct Case {
    const char* path;
    const char* with_default;
    const char* forced;
    const char* without;
    const char* name_only;
  } cases[] = {
      {"vestra", "vestra.dbf", "vestra.dbt", "vestra", "vestra"},
      {"CLUB", "CLUB.DBF", "CLUB.DBT", "CLUB", "CLUB"},
      {"vestra.dbf", "vestra.dbf", "vestra.dbt", "vestra", "vestra.dbf"},
      {"CLUB.DBF", "CLUB.DBF", "CLUB.DBT", "CLUB", "CLUB.DBF"},
      {"/data/Log Book  ", "/data/Log Book.dbf", "/data/Log Book.dbt", "/data/Log Book",
       "Log Book"},
      {"/a.b/log", "/a.b/log.dbf", "/a.b/log.dbt", "/a.b/log", "log"},
      {"x.123", "x.123", "x.dbt", "x", "x.123"},
      {"/d/.hidden", "/d/.hidden.dbf", "/d/.hidden.dbt", "/d/.hidden", ".hidden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultExtension(c.path, "DBF"), c.with_default) << c.path;
    EXPECT_EQ(ForceExtension(c.path, "DBT"), c.forced) << c.path;
    EXPECT_EQ(PathWithoutExtension(c.path), c.without) << c.path;
    EXPECT_EQ(FileNameOnly(c.path), c.name_only) << c.path;
  }
  EXPECT_EQ(ForceExtension("t.dbf", "@S@"), "t.@s@");
  EXPECT_EQ(ForceExtension("T.DBF", "@s@"), "T.@S@");
  EXPECT_EQ(DefaultExtension("t", "DBFX"), "t.dbf");
  EXPECT_EQ(ExpandPath("/a/./b/../c.dbf"), "/a/c.dbf");
}

// A file name at the head of a command text, quoted when it holds blanks;
// what QuoteFileName writes TakeFileName reads back whole.
TEST(PathsTest, FileNamesInCommandTexts) {
  // TakeFileName moves the view past the name and leaves the blank in front of the rest. Inside
  // quotes a doubled quote stands for one; a quote without an end takes the rest of the text.
  struct Case {
    const char* text;
    const char* name;
    const char* rest;
  } cases[] = {
      {"  log EXCLUSIVE", "log", " EXCLUSIVE"},
      {"\"/data/my log/t\" ALIAS x", "/data/my log/t", " ALIAS x"},
      {"'/d/it''s here' NOCACHE", "/d/it's here", " NOCACHE"},
      {"\"a \"\"b\"\"\"", "a \"b\"", ""},
      {"\"no end", "no end", ""},
      {"a,b", "a,b", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string_view rest = c.text;
    EXPECT_EQ(TakeFileName(rest), c.name) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
  std::string_view list = "a,b";
  EXPECT_EQ(TakeFileName(list, ","), "a");
  EXPECT_EQ(list, ",b");
  for (const char* name :
       {"plain", "/my dir/t", "/d/\"q\" and 'a'", "'lead", "x,y", "/f\u00fcr/t\tab"}) {
    // The text must be a named string: the view points into it and would dangle after a temporary.
    const std::string text = QuoteFileName(name) + " UNIQUE";
    std::string_view rest = text;
    EXPECT_EQ(TakeFileName(rest, ","), name);
    EXPECT_EQ(rest, " UNIQUE") << name;
  }
  EXPECT_EQ(QuoteFileName("plain"), "plain");
}

TEST(CountryTest, SettingsAndTable) {
  // Blanks between digits are skipped and leading zeros dropped; 0441 gives 44, not 441. A setting
  // without digits yields no value, shown here as -1.
  struct Case {
    const char* setting;
    int code;
  } cases[] = {{" 049 ", 49}, {"49", 49},  {"0 3 3", 33}, {"0441", 44},
               {"7", 7},      {"abc", -1}, {"", -1}};
  for (const Case& c : cases) {
    std::optional<int> got = CountryFromSetting(c.setting);
    EXPECT_EQ(got.value_or(-1), c.code) << c.setting;
  }
  struct Row {
    int code;
    int format;
    char decimal, thousands;
  } rows[] = {{2, 7, '.', ','},  {7, 8, '.', ' '},  {33, 4, ',', '.'},
              {34, 6, ',', '.'}, {39, 3, ',', '.'}, {44, 2, '.', ','},
              {49, 5, ',', '.'}, {1, 0, '.', ','},  {61, 0, '.', ','}};
  for (const Row& r : rows) {
    ApplyCountry(r.code);
    EXPECT_EQ(Eng().DateFormat, r.format) << r.code;
    EXPECT_EQ(Eng().CountryFormat, r.format) << r.code;
    EXPECT_EQ(Eng().DecimalSeparator, r.decimal) << r.code;
    EXPECT_EQ(Eng().ThousandsSeparator, r.thousands) << r.code;
  }
  // The language can matter as well as the country: fr_CA gives 2 and en_CA gives 1. A locale
  // without a country also gives 1.
  EXPECT_EQ(CountryFromLocale("de_DE.UTF-8"), 49);
  EXPECT_EQ(CountryFromLocale("fr_CA"), 2);
  EXPECT_EQ(CountryFromLocale("en_CA"), 1);
  EXPECT_EQ(CountryFromLocale("C"), 1);
  // This test has no fixture, so the date format and separators it set must be reset here.
  ResetEngine();
}

TEST(StartupTest, CountryFromTheEnvironmentAndShutdownAtExit) {
  TempDir dir;
  WriteFileBytes(dir.File("s.dbf"), Calls(2).Bytes());
  // A real process: start-up reads COUNTRY, and the program's end closes
  // the table with its header written back.
  ChildProcess child([&](ChildChannel& ch) {
    setenv("COUNTRY", " 049 ", 1);
    StartEngine();
    ShowErrorsOff();
    // Code 49 gives date format 5 and a decimal comma, and the starting area is 1, so the text
    // begins 5,1. The last part is the century's first year, for example 2000 from 2024 / 100 *
    // 100.
    ch.Send(std::to_string(Eng().DateFormat) + Eng().DecimalSeparator +
            std::to_string(Eng().CurrentArea) + " " + std::to_string(Eng().CenturyBase));
    if (!USE(dir.File("s.dbf") + " EXCLUSIVE")) return 1;
    CurrentWorkArea()->Dbf.RecordCount = 1;  // never written below the file's records
    CurrentWorkArea()->Dbf.FileState = kFileRewritten;
    std::exit(0);  // the registered shutdown runs here
  });
  CivilDate today = Eng().Fs->Today();
  child.Expect("5,1 " + std::to_string(today.year / 100 * 100));
  EXPECT_EQ(child.Wait(), 0);
  std::string bytes = testing::ReadFileBytes(dir.File("s.dbf"));
  // Byte 4 is the low byte of the record count. It reads 2 although the count in memory was set to
  // 1.
  EXPECT_EQ(bytes[4], 2) << "the header was written back at exit";
  EXPECT_EQ(uint8_t(bytes[1]), today.year - 1900);
}

TEST(StartupTest, AnErrorShownEndsTheProgramThroughTheShutdown) {
  TempDir dir;
  WriteFileBytes(dir.File("h.dbf"), Calls(3).Bytes());
  ChildProcess child([&](ChildChannel& ch) {
    StartEngine();
    ShowErrorsOff();
    if (!USE(dir.File("h.dbf") + " EXCLUSIVE")) return 1;
    CurrentWorkArea()->Dbf.FileState = kFileRewritten;
    SetFatalDisplay([](const std::string&) {});
    ch.Send("halting");
    ShowErrorsOn();
    SetError(1250, "x");  // shown, then the program ends with status 255
    return 7;             // never reached
  });
  child.Expect("halting");
  // 255 comes from the halt; 1 would mean the open failed and 7 that SetError returned.
  EXPECT_EQ(child.Wait(), 255);
  EXPECT_EQ(uint8_t(testing::ReadFileBytes(dir.File("h.dbf"))[1]), Eng().Fs->Today().year - 1900)
      << "closed by the shutdown";
}

// An error an earlier call left behind quietly is not the shutdown's own:
// the shutdown tells only a failure of its closing.
TEST(StartupTest, ShutdownTellsOnlyAFailureOfItsOwn) {
  TempDir dir;
  StartEngine();
  ShowErrorsOff();
  EXPECT_FALSE(USE(dir.File("missing")));
  ASSERT_NE(Eng().ErrCode, 0);
  const int saved = ::dup(2);
  const int to = ::open(dir.File("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(to, 2);
  ShutdownEngine();
  // Flushed while descriptor 2 still leads to the file; later, buffered text would go to the real
  // error output and the check would miss it.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(to);
  ::close(saved);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("err")), "");
  ResetEngine();
}

}  // namespace
}  // namespace kelvane
