/*
 * Drives the table file layer through create, open, read, commit and close, and compares the bytes
 * on disk and the engine's error code and text with what is expected. Most tables are built as
 * bytes by the Dbf2 and Dbf3 helpers, with one value bent per case, then opened into a TableDesc
 * that carries handle, counts and buffers from call to call. Errors collect in the shared Eng()
 * state, so loops clear ErrCode where an old code could pass for a new one. The later fixture puts
 * a fault layer under the engine to make single file calls fail.
 */
#include "engine/table/dbf_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/base/code_page.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/os/fault_file_system.h"
#include "engine/table/free_mem.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::Dbf2;
using testing::Dbf3;
using testing::FieldDef;
using testing::ReadFileBytes;
using testing::Record;
using testing::TempDir;
using testing::WriteFileBytes;

class DbfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
  }
  void TearDown() override { ResetEngine(); }

  // True when no descriptor of this process holds `path` any more: an
  // exclusive open would conflict with one.
  static bool NothingHolds(const std::string& path) {
    // Goes straight to PosixFs and not through Eng().Fs, so an injected fault cannot disturb the
    // probe and its open and close are not counted by the fault layer.
    os::FileHandle h = os::kNoFile;
    if (os::PosixFs().Open(path, os::kModeExclusive, &h) != 0) return false;
    os::PosixFs().Close(h);
    return true;
  }

  static std::string TodayBytes() {
    // Asks the file system the engine is using for the date, and stores the year less 1900, as the
    // header does: 2031 becomes 131.
    CivilDate t = Eng().Fs->Today();
    return std::string{char(t.year - 1900), char(t.month), char(t.day)};
  }

  TempDir dir_;
};

TEST_F(DbfFileTest, CreateWritesTheDocumentedFile) {
  // The definitions are out of shape on purpose: lower-case names and type, a leading blank, a
  // date of length 0 with 3 decimals and a logical of length 5. CreateDbf corrects them in the
  // caller's vector as well as in the file.
  std::vector<FieldEntry> defs = {{"name", 'C', 20, 0}, {"born", 'd', 0, 3}, {" ok", 'L', 5, 2}};
  ASSERT_TRUE(CreateDbf(dir_.File("people"), defs)) << Eng().ErrText;

  // Expected bytes straight from the layout: 32-byte prolog, three 32-byte
  // descriptors, 0x0D at 128, no records, 0x1A.
  std::string want(130, '\0');
  want[0] = 0x03;
  want.replace(1, 3, TodayBytes());
  // 32 + 3 * 32 + 1 = 129, the low byte of a two-byte number; the high byte at 9 stays zero.
  want[8] = 129;    // header length
  want[10] = 30;    // record length 1 + 20 + 8 + 1
  want[29] = 0x01;  // language driver: code page 437
  // Fields count from 1 here: descriptor i starts at 32 * i because the prolog takes the first 32
  // bytes. The type is at offset 11 and the length at 16.
  auto desc = [&](int i, const char* name, char type, int len) {
    want.replace(32 * i, std::string(name).size(), name);
    want[32 * i + 11] = type;
    want[32 * i + 16] = static_cast<char>(len);
  };
  desc(1, "NAME", 'C', 20);
  desc(2, "BORN", 'D', 8);
  desc(3, "OK", 'L', 1);
  want[128] = 0x0D;
  want[129] = 0x1A;
  EXPECT_EQ(ReadFileBytes(dir_.File("people.dbf")), want);

  // The definitions come back normalised.
  EXPECT_EQ(defs[1].Name, "BORN");
  EXPECT_EQ(defs[1].Type, 'D');
  EXPECT_EQ(defs[1].Len, 8);
  EXPECT_EQ(defs[1].Dec, 0);
  EXPECT_EQ(defs[2].Name, "OK");
  EXPECT_EQ(defs[2].Len, 1);
  EXPECT_FALSE(testing::ReadFileBytes(dir_.File("people.dbf")).empty());
  EXPECT_TRUE(NothingHolds(dir_.File("people.dbf")));
}

TEST_F(DbfFileTest, CreateWithMemoWritesVersion83AndAnEmptyMemoFile) {
  // An added extension follows the case of the name, so HAMS gets .DBF and .DBT. An extension that
  // is given stays on the table, and the memo file replaces it with its own.
  struct Case {
    const char* name;
    const char* dbf;
    const char* dbt;
  } cases[] = {{"club", "club.dbf", "club.dbt"},
               {"HAMS", "HAMS.DBF", "HAMS.DBT"},
               {"notes.tab", "notes.tab", "notes.dbt"}};
  for (const Case& c : cases) {
    std::vector<FieldEntry> defs = {{"CALL", 'C', 10, 0}, {"TEXT", 'M', 0, 0}};
    ASSERT_TRUE(CreateDbf(dir_.File(c.name), defs)) << c.name << " " << Eng().ErrText;
    std::string table = ReadFileBytes(dir_.File(c.dbf));
    ASSERT_EQ(table.size(), 98u) << c.name;  // 32 * 3 + 1 header bytes and 0x1A
    EXPECT_EQ(uint8_t(table[0]), 0x83) << c.name;
    // TEXT is the second field, so its descriptor starts at 64 and its length byte is at 80.
    EXPECT_EQ(uint8_t(table[32 + 32 + 16]), 10) << "memo length forced to 10";
    std::string memo = ReadFileBytes(dir_.File(c.dbt));
    std::string want(513, '\0');
    // The memo header takes one block of 512 bytes and names block 1 as the next free one. That
    // block starts at byte 512, where the end mark stands.
    want[0] = 1;
    want[512] = 0x1A;
    EXPECT_EQ(memo, want) << c.dbt;
  }
}

TEST_F(DbfFileTest, CreateRefusesBadDefinitionsAndWritesNothing) {
  // The first case has a good field before the bad one: the whole list must pass before a file is
  // created. An empty list has its own code, 220.
  struct Case {
    std::vector<FieldEntry> defs;
    uint16_t code;
    const char* text;
  } cases[] = {
      {{{"A", 'C', 5, 0}, {"   ", 'C', 5, 0}}, 211, "Invalid dBASE field definition [CreateDBF]"},
      {{{"A", 'C', 0, 0}}, 211, "Invalid dBASE field definition [CreateDBF]"},
      {{{"A", 'N', 0, 0}}, 211, "Invalid dBASE field definition [CreateDBF]"},
      {{{"A", 'X', 4, 0}}, 211, "Invalid dBASE field definition [CreateDBF]"},
      {{}, 220, "Invalid number of fields [CreateDbf("},
  };
  // Not const, because CreateDbf takes the definitions by reference and may change them.
  for (Case& c : cases) {
    Eng().ErrCode = 0;
    const std::string name = dir_.File("bad");
    EXPECT_FALSE(CreateDbf(name, c.defs));
    EXPECT_EQ(Eng().ErrCode, c.code);
    EXPECT_NE(Eng().ErrText.find(c.text), std::string::npos) << Eng().ErrText;
    EXPECT_FALSE(os::PosixFs().Exists(dir_.File("bad.dbf")));
  }
}

TEST_F(DbfFileTest, EmptyFieldNameIsReportedBeforeTheDefinitionError) {
  // With the display on, the first error shown is the empty name.
  static std::string shown;
  // The display lambda captures nothing and can reach shown because it is static. A static
  // outlives the test, so it is emptied first.
  shown.clear();
  SetFatalDisplay([](const std::string& m) {
    // Later messages are dropped, since the order is what is tested: the empty name must be shown
    // first, though ErrCode ends as 211.
    if (shown.empty()) shown = m;
  });
  // The empty halt hook lets CreateDbf carry on after the first error and return to the test.
  SetHaltHook([](int) {});
  ShowErrorsOn();
  std::vector<FieldEntry> defs = {{"", 'C', 5, 0}};
  CreateDbf(dir_.File("bad"), defs);
  SetFatalDisplay(nullptr);
  SetHaltHook(nullptr);
  EXPECT_EQ(Eng().ErrCode, 211);
  EXPECT_NE(shown.find("Empty field name [CreateDbf(" + dir_.File("bad") + ")]"), std::string::npos)
      << shown;
}

// Opens `bytes` as a table and returns the descriptor (ErrCode tells).
TableDesc OpenBytes(const TempDir& dir, const std::string& bytes, const char* name = "t.dbf") {
  // Overwrites the file of an earlier case, so that case's table must be closed by now. The result
  // of OpenDbf is dropped, and a caller whose table did open has to close it.
  WriteFileBytes(dir.File(name), bytes);
  TableDesc d;
  d.Path = dir.File(name);
  OpenDbf(d, os::kModeShared);
  return d;
}

// The plain table that the tests below bend. A record is 11 bytes: one for the deletion flag, 6
// for CALL and 4 for QSO.
Dbf3 TwoFields() {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 6}, {"QSO", 'N', 4}};
  t.records = {Record({"DL1ABC", "  12"}), Record({"F5XYZ ", "   7"})};
  return t;
}

TEST_F(DbfFileTest, OpenRefusesDamagedFiles) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t code;
    std::string text;  // expected part of ErrText
  };
  std::vector<Case> cases;
  cases.push_back({"short prolog", std::string(20, '\x03'), 210,
                   " is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"});
  // None of these is taken by default, but 0x30 and 0xF5 open when the engine is told to accept
  // them, as a later test shows.
  for (uint8_t v : {0x04, 0x30, 0xF5}) {
    Dbf3 t = TwoFields();
    t.version = v;
    cases.push_back({"version", t.Bytes(), 210,
                     " is not a dBASE database.(Invalid version byte)+ [USE/OpenDBF]"});
  }
  {
    Dbf3 t = TwoFields();
    t.version = 0x8B;
    cases.push_back({"dBASE IV memo", t.Bytes(), 229, "t.dbf [Use/OpenDbf]"});
  }
  {
    Dbf3 t = TwoFields();
    // 32 bytes is the prolog alone, which leaves room for no descriptor.
    t.header_len = 32;
    cases.push_back({"no fields", t.Bytes(), 210,
                     "t.dbf is not a dBASE database. (Number of fields is out of range)"});
  }
  // 0 and 16 are shorter than the prolog itself; 64 holds one descriptor but leaves no byte for
  // the 0x0D behind it.
  for (int hl : {0, 16, 64}) {
    Dbf3 t = TwoFields();
    t.header_len = hl;
    cases.push_back(
        {"header length", t.Bytes(), 210, "(Header length does not fit the field count)"});
  }
  {
    Dbf3 t = TwoFields();
    t.rec_len = 10;  // the fields need 11
    cases.push_back({"lengths", t.Bytes(), 210, "(Field lengths do not fit the record length)"});
  }
  {
    Dbf3 t = TwoFields();
    t.rec_len = 0;
    cases.push_back({"record length 0", t.Bytes(), 210, "(Record length is zero)"});
  }
  {
    Dbf3 t = TwoFields();
    t.fields[1].len = 0;
    // With the record length kept at 11, the fields fit, as 1 + 6 + 0 = 7 and spare bytes are
    // allowed. The zero length is then the one thing left to refuse.
    t.rec_len = 11;
    cases.push_back({"field length 0", t.Bytes(), 210, "(Field length is zero)"});
  }
  {
    Dbf3 t = TwoFields();
    // 70 bytes hold the prolog, the first descriptor and 6 bytes of the second. The prolog passes
    // its checks and the read of the rest comes up short, hence 100 and not 210.
    cases.push_back({"cut in header", t.Bytes().substr(0, 70), 100,
                     "Error reading " + dir_.File("t.dbf") + " [Use/OpenDbf]"});
  }
  {
    Dbf3 t = TwoFields();
    // One more than the largest signed 32-bit number.
    t.count = 0x80000000L;
    cases.push_back({"count", t.Bytes(), 210, "(Record count is out of range)"});
  }
  {
    Dbf3 t = TwoFields();
    t.fields[1].type = 'X';
    cases.push_back({"field type", t.Bytes(), 211, "Error reading "});
  }
  {
    Dbf2 t;
    t.fields = {{"A", 'C', 3}};
    cases.push_back({"short dBASE II", t.Bytes().substr(0, 300), 210,
                     " is not a dBASE database.(Header is less than 521 bytes) [Use/OpenDBF]"});
    std::string no_end = t.Bytes();
    // The descriptors of a dBASE II file fill bytes 8 to 519, so overwriting them leaves no end
    // mark to stop the field count. The field count is refused with 210 before the odd types could
    // give 211.
    no_end.replace(8, 512, std::string(512, 'A'));
    no_end.replace(8 + 11, 1, "C");
    cases.push_back(
        {"dBASE II without terminator", no_end, 210, "(Number of fields is out of range)"});
    Dbf2 bad_type;
    bad_type.fields = {{"A", 'C', 3}, {"B", 'Q', 2}};
    cases.push_back({"dBASE II field type", bad_type.Bytes(), 211,
                     "Field: B [Q] in " + dir_.File("t.dbf") + " is not a valid field type"});
  }
  for (const Case& c : cases) {
    // A code left by the case before could otherwise pass for this one's.
    Eng().ErrCode = 0;
    TableDesc d = OpenBytes(dir_, c.bytes);
    EXPECT_EQ(Eng().ErrCode, c.code) << c.what;
    EXPECT_NE(Eng().ErrText.find(c.text), std::string::npos) << c.what << ": " << Eng().ErrText;
    // A refused open must leave the descriptor as if closed: no handle, no buffers, and nothing on
    // the file that would block an exclusive open.
    EXPECT_EQ(d.FileHandle, os::kNoFile) << c.what;
    EXPECT_TRUE(d.RecBuf.empty() && d.Fields.empty()) << c.what;
    EXPECT_TRUE(NothingHolds(dir_.File("t.dbf"))) << c.what;
  }
}

TEST_F(DbfFileTest, InvalidFieldTypeReportsTheFieldFirst) {
  static std::vector<std::string> shown;
  shown.clear();
  SetFatalDisplay([](const std::string& m) { shown.push_back(m); });
  SetHaltHook([](int) {});
  ShowErrorsOn();
  Dbf3 t = TwoFields();
  t.fields[1].type = 'X';
  OpenBytes(dir_, t.Bytes());
  SetFatalDisplay(nullptr);
  SetHaltHook(nullptr);
  // Stops the test here if nothing was shown, since shown[0] would then be out of range.
  ASSERT_GE(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Field: QSO [X] in " + dir_.File("t.dbf") + " is not a valid field type"),
            std::string::npos)
      << shown[0];
}

TEST_F(DbfFileTest, AcceptedVersionsAndOverrides) {
  // Setting the accepted memo version replaces 0x83 in that role: in the last case an 0x83 file
  // still opens, but as a table without memo. The same 0x30 file opens or fails depending on
  // AcceptVersion alone.
  struct Case {
    uint8_t version;
    uint8_t accept, accept_memo;
    bool opens;
    bool memo;
  } cases[] = {
      {0x03, 0, 0, true, false},  {0x83, 0, 0, true, true},    {0x30, 0x30, 0, true, false},
      {0x30, 0, 0, false, false}, {0xF5, 0, 0xF5, true, true}, {0x83, 0, 0xF5, true, false},
  };
  for (const Case& c : cases) {
    // Both overrides are engine-wide, so each case sets them again before its open, with 0 for
    // none.
    Eng().AcceptVersion = c.accept;
    Eng().AcceptMemoVersion = c.accept_memo;
    Eng().ErrCode = 0;
    Dbf3 t = TwoFields();
    t.version = c.version;
    TableDesc d = OpenBytes(dir_, t.Bytes());
    EXPECT_EQ(Eng().ErrCode == 0, c.opens) << int(c.version) << " " << Eng().ErrText;
    if (c.opens) {
      EXPECT_EQ(d.HasMemo, c.memo) << int(c.version);
      EXPECT_EQ(d.NumFields, 2);
      EXPECT_EQ(d.RecordCount, 2);
      // A table with records opens positioned on the first one.
      EXPECT_EQ(d.RecordNo, 1);
      CloseDbf(d);
    }
  }
}

TEST_F(DbfFileTest, OpensDbase2FilesAndKeepsTheirHeaderUpToDate) {
  for (uint8_t version : {0x02, 0x82}) {
    Dbf2 t;
    t.fields = {{"NAME", 'C', 5}, {"AGE", 'N', 3}};
    t.records = {Record({"ALICE", " 42"}), Record({"BOB  ", "  7"}, true)};
    std::string bytes = t.Bytes();
    bytes[0] = static_cast<char>(version);
    TableDesc d = OpenBytes(dir_, bytes);
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    EXPECT_TRUE(d.Dbase2);
    // The dBASE II header is 521 bytes however few fields there are.
    EXPECT_EQ(d.HeaderLen, 521);
    EXPECT_EQ(d.RecLen, 9);
    ASSERT_EQ(d.NumFields, 2);
    EXPECT_EQ(d.Fields[1].Name, "AGE");
    // One byte for the deletion flag and 5 for NAME put AGE at 6; with its 3 bytes the record is 9
    // long.
    EXPECT_EQ(d.Fields[1].Offset, 6);
    ASSERT_TRUE(GetDbfRecord(d, 2));
    // The flag is part of the buffer, and the star marks record 2 as deleted.
    EXPECT_EQ(std::string(d.RecBuf.begin(), d.RecBuf.end()), "*BOB    7");

    d.RecordCount = 1;  // a close never writes fewer records than the file holds
    d.FileState = kFileRewritten;
    ASSERT_TRUE(CloseDbf(d));
    std::string after = ReadFileBytes(dir_.File("t.dbf"));
    CivilDate today = Eng().Fs->Today();
    // The count takes two bytes, low one first. It stays 2 although the descriptor said 1.
    EXPECT_EQ(uint8_t(after[1]), 2);
    EXPECT_EQ(uint8_t(after[2]), 0);
    // dBASE II keeps the date as month, day, year, while dBASE III has year, month, day.
    EXPECT_EQ(uint8_t(after[3]), today.month);
    EXPECT_EQ(uint8_t(after[4]), today.day);
    EXPECT_EQ(uint8_t(after[5]), today.year - 1900);
    EXPECT_EQ(after.substr(6), bytes.substr(6)) << "only the count and date change";
  }
}

TEST_F(DbfFileTest, CloseWritesCountDateAndEndMarkBack) {
  Dbf3 t = TwoFields();
  const std::string before = t.Bytes();
  // Unchanged: nothing is written.
  TableDesc d = OpenBytes(dir_, before);
  ASSERT_EQ(Eng().ErrCode, 0);
  ASSERT_TRUE(CloseDbf(d));
  EXPECT_EQ(ReadFileBytes(dir_.File("t.dbf")), before);

  // A record appended through the descriptor: count, date and 0x1A follow.
  d = OpenBytes(dir_, before);
  const std::string rec = Record({"G4AAA ", " 300"});
  // This goes past the engine's own append and lands on the old end mark, at header length + 2 *
  // 11. The descriptor knows nothing of it, so count and state are set by hand below; without the
  // changed state, CloseDbf would write nothing, as the first half shows.
  ASSERT_EQ(Eng().Fs->WriteAt(d.FileHandle, d.HeaderLen + 2 * d.RecLen, rec.data(), rec.size()), 0);
  d.RecordCount = 3;
  d.FileState = kFileAppended;
  ASSERT_TRUE(CloseDbf(d));
  EXPECT_EQ(d.FileState, kFileClosed);
  EXPECT_EQ(d.FileHandle, os::kNoFile);
  std::string after = ReadFileBytes(dir_.File("t.dbf"));
  // The old end mark makes way for the record and a new one follows it. Byte 4 is the low byte of
  // the count.
  std::string want = before.substr(0, before.size() - 1) + rec + "\x1A";
  want.replace(1, 3, TodayBytes());
  want[4] = 3;
  EXPECT_EQ(after, want);
}

TEST_F(DbfFileTest, CommitWritesTheHeaderAndKeepsTheFileOpen) {
  TableDesc d = OpenBytes(dir_, TwoFields().Bytes());
  // The file holds two records, but CommitDbf takes the descriptor's count as it stands: it writes
  // 1 to the header and puts the end mark where record 2 began.
  d.RecordCount = 1;
  d.FileState = kFileAppended;
  ASSERT_TRUE(CommitDbf(d));
  // Back to unchanged, so a close right after has no header left to write.
  EXPECT_EQ(d.FileState, kFileUnchanged);
  std::string after = ReadFileBytes(dir_.File("t.dbf"));
  EXPECT_EQ(after[4], 1);
  EXPECT_EQ(after[d.HeaderLen + d.RecLen], '\x1A');
  EXPECT_TRUE(GetDbfRecord(d, 1)) << "still open";
  CloseDbf(d);
}

TEST_F(DbfFileTest, EveryOpenCountsTheWholeRecordsOfTheFile) {
  Dbf3 t = TwoFields();
  t.count = 1;  // the header says 1, the file holds 2 whole records
  std::string bytes = t.Bytes();
  TableDesc d = OpenBytes(dir_, bytes);
  EXPECT_EQ(d.RecordCount, 2);
  EXPECT_TRUE(TakeNotices().empty()) << "records the header missed are no fault";
  CloseDbf(d);

  // Cut inside record 2, with a header that counts it: the torn record is
  // left out and reported.
  t.count = 2;
  // Record 1 is whole, and 4 of the 11 bytes of record 2 are there.
  std::string cut = t.Bytes().substr(0, t.HeaderLen() + t.RecLen() + 4);
  d = OpenBytes(dir_, cut);
  EXPECT_EQ(d.RecordCount, 1);
  std::vector<std::string> notes = TakeNotices();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("unfinished record after record 1"), std::string::npos) << notes[0];
  EXPECT_TRUE(GetDbfRecord(d, 1));
  // Record 2 lies outside the counted records, so it is refused with 212, and neither position nor
  // buffer moves from record 1.
  EXPECT_FALSE(GetDbfRecord(d, 2));
  EXPECT_EQ(Eng().ErrCode, 212);
  EXPECT_EQ(d.RecordNo, 1) << "a failed read keeps the position";
  EXPECT_EQ(std::string(d.RecBuf.begin(), d.RecBuf.end()), Record({"DL1ABC", "  12"}));
  CloseDbf(d);
  EXPECT_EQ(ReadFileBytes(dir_.File("t.dbf")), cut) << "opened shared, the file is left alone";

  // Opened exclusively, the file is put right: torn bytes cut off, end mark
  // and count written.
  TableDesc x;
  x.Path = dir_.File("t.dbf");
  // The exclusive open can succeed because d was closed above.
  ASSERT_TRUE(OpenDbf(x, os::kModeExclusive)) << Eng().ErrText;
  TakeNotices();
  CloseDbf(x);
  std::string fixed = ReadFileBytes(dir_.File("t.dbf"));
  // The four torn bytes are gone and the end mark stands right behind record 1.
  ASSERT_EQ(fixed.size(), t.HeaderLen() + t.RecLen() + 1u);
  EXPECT_EQ(fixed.back(), '\x1A');
  EXPECT_EQ(fixed[4], 1);
}

TEST_F(DbfFileTest, EmptyTableOpensAtTheEmptyPosition) {
  Dbf3 t = TwoFields();
  t.records.clear();
  TableDesc d = OpenBytes(dir_, t.Bytes());
  ASSERT_EQ(Eng().ErrCode, 0);
  // Record 0 with both end flags set is how an empty table shows itself; a table with records
  // opens on 1.
  EXPECT_EQ(d.RecordNo, 0);
  EXPECT_TRUE(d.AtEof);
  EXPECT_TRUE(d.AtBof);
  CloseDbf(d);
}

TEST_F(DbfFileTest, PaddingAfterTheLastFieldIsAcceptedAndKept) {
  Dbf3 t = TwoFields();
  // 1 + 6 + 4 = 11 bytes are used, so 3 are left over.
  t.rec_len = 14;  // three bytes after the fields
  // The length is given because the text starts with zero bytes, and a plain literal would end at
  // the first of them.
  t.records = {Record({"DL1ABC", "  12", std::string("\0\0X", 3)}),
               Record({"F5XYZ ", "   7", "pad"})};
  WriteFileBytes(dir_.File("t.dbf"), t.Bytes());
  // USE and GO work on the current work area, not on a local descriptor, so the checks go through
  // CurrentWorkArea().
  ASSERT_TRUE(USE(dir_.File("t.dbf"))) << Eng().ErrText;
  EXPECT_EQ(CurrentWorkArea()->Dbf.RecLen, 14);
  ASSERT_TRUE(GO(2)) << Eng().ErrText;
  const std::vector<uint8_t>& buf = CurrentWorkArea()->Dbf.RecBuf;
  // Skips the deletion flag; the padding comes along at the end of the buffer.
  EXPECT_EQ(std::string(buf.begin() + 1, buf.end()), "F5XYZ    7pad");
  CloseArea();
}

TEST_F(DbfFileTest, OpenTakesTheDeclaredCodePageAndKeepsTheByte) {
  // A CPG file outranks the header byte: 0x57 alone gives Latin-1, but 1251 when the CPG file says
  // so. A CPG text that names no code page is passed over, and 0x65 decides with 866.
  const struct {
    uint8_t language_driver;
    const char* cpg;  // nullptr: no CPG file
    int code_page;
  } cases[] = {
      {0x00, nullptr, kCodePage437},
      {0x01, nullptr, kCodePage437},
      {0x57, nullptr, kCodePageLatin1},
      {0x03, nullptr, 1252},
      {0x26, nullptr, 866},
      {0xF0, nullptr, kCodePageUtf8},
      {0x00, "UTF-8", kCodePageUtf8},
      {0x57, "1251", 1251},
      {0x65, "nonsense", 866},
  };
  for (const auto& c : cases) {
    Dbf3 t = TwoFields();
    t.language_driver = c.language_driver;
    // The cases share one directory, so a CPG file from the one before would still decide. Where
    // there is none, the failed remove does not matter.
    std::remove(dir_.File("t.cpg").c_str());
    if (c.cpg) WriteFileBytes(dir_.File("t.cpg"), c.cpg);
    WriteFileBytes(dir_.File("t.dbf"), t.Bytes());
    TableDesc d;
    d.Path = dir_.File("t.dbf");
    ASSERT_TRUE(OpenDbf(d, os::kModeShared)) << Eng().ErrText;
    EXPECT_EQ(d.CodePage, c.code_page) << int(c.language_driver) << " " << (c.cpg ? c.cpg : "");
    d.FileState = kFileRewritten;  // the header is written back at close
    ASSERT_TRUE(CloseDbf(d));
    // Byte 29 is written back as it was read, even where the CPG file chose another code page.
    EXPECT_EQ(uint8_t(ReadFileBytes(dir_.File("t.dbf"))[29]), c.language_driver);
  }
}

TEST_F(DbfFileTest, NameWithoutExtensionGetsOneInItsOwnCase) {
  WriteFileBytes(dir_.File("log.dbf"), TwoFields().Bytes());
  WriteFileBytes(dir_.File("LOG2.DBF"), TwoFields().Bytes());
  WriteFileBytes(dir_.File("log3.tab"), TwoFields().Bytes());
  // "log" gets .dbf and "LOG2" gets .DBF, while log3.tab already has an extension and is opened as
  // it is.
  for (const char* name : {"log", "LOG2", "log3.tab"}) {
    TableDesc d;
    d.Path = dir_.File(name);
    EXPECT_TRUE(OpenDbf(d, os::kModeShared)) << name << " " << Eng().ErrText;
    CloseDbf(d);
  }
}

// Failures injected below the engine become the right code and text, and
// leave no open descriptor and no partial file.
class DbfFaultTest : public DbfFileTest {
 protected:
  void SetUp() override {
    // The base SetUp resets the engine, so it has to run before the fault layer is put in.
    DbfFileTest::SetUp();
    Eng().Fs = &fault_;
  }
  os::FaultFileSystem fault_{os::PosixFs()};
};

TEST_F(DbfFaultTest, OpenFailures) {
  const std::string path = dir_.File("t.dbf");
  WriteFileBytes(path, TwoFields().Bytes());
  // The first read fetches the prolog and the second the descriptors. That is why 10 bytes from
  // the first mean no dBASE file, 210, while 40 bytes from the second are a read error, 100. A
  // code from the file system itself is passed on unchanged.
  struct Case {
    os::FsOp op;
    int nth;
    uint16_t code;
    size_t partial;
    uint16_t want;
    std::string text;
  } cases[] = {
      {os::FsOp::kOpen, 1, 32, 0, 32, "Failure to open " + path + " [USE/OpenDbf]"},
      {os::FsOp::kOpen, 1, 2, 0, 2, "Failure to open " + path + " [USE/OpenDbf]"},
      {os::FsOp::kRead, 1, 0, 10, 210,
       path + " is not a dBASE database. (Prolog is less than 32 bytes) [USE/OpenDBF]"},
      {os::FsOp::kRead, 1, 30, 0, 30, "Error reading " + path + " [Use/OpenDbf]"},
      {os::FsOp::kRead, 2, 30, 0, 30, "Error reading " + path + " [Use/OpenDbf]"},
      {os::FsOp::kRead, 2, 0, 40, 100, "Error reading " + path + " [Use/OpenDbf]"},
      {os::FsOp::kSize, 1, 6, 0, 6, "Error reading " + path + " [Use/OpenDbf]"},
  };
  for (const Case& c : cases) {
    fault_.Clear();
    fault_.Inject(c.op, c.nth, c.code, c.partial);
    // The counters run on through Clear, so each case compares with the values from before its
    // open.
    int opens = fault_.Calls(os::FsOp::kOpen), closes = fault_.Calls(os::FsOp::kClose);
    TableDesc d;
    d.Path = path;
    EXPECT_FALSE(OpenDbf(d, os::kModeShared));
    EXPECT_EQ(Eng().ErrCode, c.want) << c.text;
    EXPECT_EQ(Eng().ErrText, c.text);
    EXPECT_EQ(d.FileHandle, os::kNoFile);
    // If the open itself was refused there is no handle to close; after any later failure exactly
    // one close must follow.
    bool opened = c.op != os::FsOp::kOpen;
    EXPECT_EQ(fault_.Calls(os::FsOp::kClose) - closes, opened ? 1 : 0) << c.text;
    EXPECT_EQ(fault_.Calls(os::FsOp::kOpen) - opens, 1);
    EXPECT_TRUE(NothingHolds(path));
  }
}

TEST_F(DbfFaultTest, CreateFailuresLeaveNoFile) {
  // For disk full the fault waits for write 99, so the 50-byte limit strikes first: a header with
  // one field needs 32 + 32 + 1 = 65. The end mark and close cases carry the text of CloseDbf,
  // because CreateDbf finishes the table through it. In the memo cases the table file already
  // exists when the memo fails, and it has to go as well.
  struct Case {
    const char* what;
    os::FsOp op;
    int nth;
    uint16_t code;
    size_t partial;
    uint64_t disk;  // 0: unlimited
    bool memo;
    uint16_t want;
    const char* text;
  } cases[] = {
      {"create refused", os::FsOp::kCreate, 1, 5, 0, 0, false, 5, "Error writing "},
      {"write fails", os::FsOp::kWrite, 1, 29, 0, 0, false, 29, "Error writing "},
      {"short write", os::FsOp::kWrite, 1, 0, 40, 0, false, 101, "Error writing "},
      {"disk full", os::FsOp::kWrite, 99, 0, 0, 50, false, 101, "Error writing "},
      {"end mark", os::FsOp::kWrite, 3, 29, 0, 0, false, 29, "[CloseDbf("},
      {"close fails", os::FsOp::kClose, 1, 6, 0, 0, false, 6, "[CloseDbf("},
      {"memo create", os::FsOp::kCreate, 2, 5, 0, 0, true, 5, "Cannot create memo file "},
      {"memo write", os::FsOp::kWrite, 4, 29, 0, 0, true, 29, ".dbt [CreateDbf]"},
  };
  for (const Case& c : cases) {
    fault_.Clear();
    fault_.Inject(c.op, c.nth, c.code, c.partial);
    // Zero means no limit and must not be passed on, as it would stand for a disk that is already
    // full.
    if (c.disk) fault_.DiskFullAfter(c.disk);
    std::vector<FieldEntry> defs = {{"NAME", 'C', 20, 0}};
    if (c.memo) defs.push_back({"NOTE", 'M', 10, 0});
    Eng().ErrCode = 0;
    EXPECT_FALSE(CreateDbf(dir_.File("new"), defs)) << c.what;
    EXPECT_EQ(Eng().ErrCode, c.want) << c.what;
    EXPECT_NE(Eng().ErrText.find(c.text), std::string::npos) << c.what << ": " << Eng().ErrText;
    EXPECT_FALSE(os::PosixFs().Exists(dir_.File("new.dbf"))) << c.what;
    // The memo file must be gone too when its own write failed halfway.
    EXPECT_FALSE(os::PosixFs().Exists(dir_.File("new.dbt"))) << c.what;
  }
}

TEST_F(DbfFaultTest, ReadFailuresKeepThePosition) {
  const std::string path = dir_.File("t.dbf");
  WriteFileBytes(path, TwoFields().Bytes());
  TableDesc d;
  d.Path = path;
  ASSERT_TRUE(OpenDbf(d, os::kModeShared));
  ASSERT_TRUE(GetDbfRecord(d, 1));
  // A copy, since d.RecBuf is the buffer that a failed read could spoil.
  const std::vector<uint8_t> first = d.RecBuf;
  // A read that stops after 5 of 11 bytes without an error gets the engine's own code, 213. Where
  // the file system gives a code, that one counts, whatever number of bytes came with it.
  struct Case {
    uint16_t code;
    size_t partial;
    uint16_t want;
  } cases[] = {{30, 0, 30}, {0, 5, 213}, {25, 3, 25}};
  for (const Case& c : cases) {
    fault_.Inject(os::FsOp::kRead, 1, c.code, c.partial);
    EXPECT_FALSE(GetDbfRecord(d, 2));
    EXPECT_EQ(Eng().ErrCode, c.want);
    EXPECT_EQ(Eng().ErrText, "File:  " + path + "  [GetDbfRecord]");
    EXPECT_EQ(d.RecordNo, 1);
    EXPECT_EQ(d.RecBuf, first);
  }
  // The table has two records, so number 3 is refused by its number, with 212 and a text that
  // names it.
  EXPECT_FALSE(GetDbfRecord(d, 3));
  EXPECT_EQ(Eng().ErrCode, 212);
  EXPECT_EQ(Eng().ErrText, "Invalid record number = 3 (" + path + ")  [GetDbfRecord]");
  CloseDbf(d);
}

TEST_F(DbfFaultTest, HeaderWriteFailureAtCloseIsReportedAndTheFileClosed) {
  const std::string path = dir_.File("t.dbf");
  WriteFileBytes(path, TwoFields().Bytes());
  TableDesc d;
  d.Path = path;
  ASSERT_TRUE(OpenDbf(d, os::kModeShared));
  // Marks the header for writing; with an unchanged table the close would write nothing and the
  // fault would not be met.
  d.FileState = kFileRewritten;
  fault_.Inject(os::FsOp::kWrite, 1, 19);
  EXPECT_FALSE(CloseDbf(d));
  EXPECT_EQ(Eng().ErrCode, 19);
  EXPECT_EQ(Eng().ErrText, "File:  " + path + " [CloseDbf(" + path + ")]");
  // The handle is given up even though the close returns false, so a caller has nothing left to
  // close.
  EXPECT_EQ(d.FileHandle, os::kNoFile);
  EXPECT_TRUE(NothingHolds(path));
}

TEST_F(DbfFileTest, FreeMemReportsAnEmptyReference) {
  auto block = std::make_unique<int>(7);
  // The first call empties the pointer itself, which is how the second call can tell that there is
  // nothing left to free.
  EXPECT_TRUE(FreeMem(block));
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(FreeMem(block));
  EXPECT_EQ(Eng().ErrCode, 9);
  EXPECT_EQ(Eng().ErrText, "Attempt to free NIL pointer [FreeMem()]");
  std::vector<uint8_t> buf(10);
  Eng().ErrCode = 0;
  // A vector follows the same rule: the first call leaves it empty and the second reports code 9.
  // ErrCode was cleared above, so the 9 comes from the vector and not from the pointer.
  EXPECT_TRUE(FreeMem(buf));
  EXPECT_FALSE(FreeMem(buf));
  EXPECT_EQ(Eng().ErrCode, 9);
}

}  // namespace
}  // namespace kelvane
