/*
 * Checks how Replace and Append change a table on disk by comparing raw file bytes with what the
 * record image held. A test opens a table through the fixture, moves with GO, fills the image with
 * SetC or FieldAddress and then calls Replace or Append; since GO loads the stored record into the
 * image, new values go in after the move. In shared use the caller needs RLock on the record to
 * replace it and ALock to append. Later tests put a failing file system or a second process in the
 * way and then read what survived.
 */
#include "engine/table/record_update.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/os/fault_file_system.h"
#include "engine/table/dbf_file.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "tests/engine/table/shared_table_fixture.h"

namespace kelvane {
namespace {

using testing::CallTable;
using testing::ChildChannel;
using testing::ChildProcess;
using testing::FieldTextOf;
using testing::Record;
using testing::SetC;
using testing::UseAfresh;

// 32 bytes of table header, 32 for each of the two fields and an end byte make 97; a record is the
// delete flag plus 3 + 3 characters, so 7.
constexpr size_t kHeaderLen = 97, kRecLen = 7;  // CallTable's layout

std::string RecordBytes(const std::string& file, int n) {
  return file.substr(kHeaderLen + (n - 1) * kRecLen, kRecLen);
}

class RecordUpdateTest : public testing::SharedTableTest {};

TEST_F(RecordUpdateTest, ReplaceRewritesOnlyTheCurrentRecordAndShowsTheStoredForm) {
  Open(CallTable(3), " EXCLUSIVE");
  const std::string before = Bytes();
  ASSERT_TRUE(GO(2));
  SetC(1, "Q");
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  EXPECT_EQ(FieldTextOf(1), "Q  ");  // padded as stored
  EXPECT_EQ(RecNo(), 2);
  EXPECT_EQ(CurrentWorkArea()->Dbf.FileState, kFileRewritten);
  std::string expected = before;
  // Offset 97 + 7 + 1 = 105 is the first CALL byte of record 2, past its delete flag. Comparing
  // the whole file covers the header and the neighbouring records too.
  expected.replace(kHeaderLen + kRecLen + 1, 3, "Q  ");
  EXPECT_EQ(Bytes(), expected);
}

// Stored values the record image cannot carry: a number beyond 32 bits, an
// overflow mark, a "?" logical, 16 significant digits behind a 48-bit real.
testing::Dbf3 OddValuesTable() {
  testing::Dbf3 t;
  t.fields = {
      {"C", 'C', 3}, {"BIG", 'N', 11}, {"MARK", 'N', 5}, {"OK", 'L', 1}, {"FINE", 'N', 19, 6}};
  t.records.push_back(Record({"abc", "10000000000", "*****", "?", "  1234567890.123456"}));
  return t;
}
// Five fields give 32 * 6 + 1 = 193 header bytes, and the widths 3, 11, 5, 1 and 19 plus the
// delete flag give 40. Both must follow the field list in OddValuesTable.
constexpr size_t kOddHeader = 32 * 6 + 1, kOddRecLen = 1 + 3 + 11 + 5 + 1 + 19;
std::string OddRecord(const std::string& file, int n) {
  return file.substr(kOddHeader + (n - 1) * kOddRecLen, kOddRecLen);
}

// A replace rewrites only what the caller changed; the rest keeps its bytes,
// and a number's text is the stored one.
TEST_F(RecordUpdateTest, FieldsTheCallerDidNotTouchKeepTheirStoredBytes) {
  Open(OddValuesTable(), " EXCLUSIVE");
  const std::string stored = OddRecord(Bytes(), 1);
  EXPECT_EQ(FieldTextOf(5), "  1234567890.123456");
  EXPECT_EQ(FieldTextOf(2), "10000000000");
  SetC(1, "xyz");
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  // The first four bytes are the delete flag and field C; the other 36 must match the stored ones,
  // so values the image cannot hold were not rebuilt from it.
  EXPECT_EQ(OddRecord(Bytes(), 1), " xyz" + stored.substr(4));
  EXPECT_EQ(FieldTextOf(5), "  1234567890.123456");
}

// APPEND BLANK on such a record appends a blank record; a value written
// through the image (here the 0 the slot already read) is stored.
TEST_F(RecordUpdateTest, AnAppendedRecordIsBlankAndAValueWrittenThroughTheImageIsStored) {
  Open(OddValuesTable(), " EXCLUSIVE");
  ASSERT_TRUE(ClearRecord());
  ASSERT_TRUE(Append()) << Eng().ErrText;
  // Blank differs by type: field C is spaces, numbers are a right-aligned zero with the field's
  // decimals, and the logical is F. The pieces add up to 4 + 10 + 7 + 11 + 8 = 40 bytes.
  EXPECT_EQ(OddRecord(Bytes(), 2),
            "    " + std::string(10, ' ') + "0    0F" + std::string(11, ' ') + "0.000000");
  ASSERT_TRUE(GO(1));
  dbf::Put32(FieldAddress(2), 0);
  dbf::Put32(FieldAddress(3), 0);
  *FieldAddress(4) = 0;
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  EXPECT_EQ(OddRecord(Bytes(), 1), " abc" + std::string(10, ' ') + "0    0F  1234567890.123456");
}

TEST_F(RecordUpdateTest, ReplaceRefusesOutsideTheRecordsAndWithoutTheRecordLock) {
  {
    Open(CallTable(0), " EXCLUSIVE");
    EXPECT_FALSE(Replace());
    EXPECT_EQ(Eng().ErrCode, 212);
    EXPECT_EQ(Eng().ErrText, "Database \"" + path_ + "\" is empty. [REPLACE]");
    ASSERT_TRUE(CloseArea());
  }
  Open(CallTable(2));
  const std::string before = Bytes();
  ASSERT_TRUE(GoBottom());
  SKIP(1);
  ASSERT_TRUE(dEOF());
  EXPECT_FALSE(Replace());
  EXPECT_EQ(Eng().ErrCode, 212);
  EXPECT_EQ(Eng().ErrText, "Database \"" + path_ + "\" is at EOF. [REPLACE]");

  ASSERT_TRUE(GO(2));
  SetC(1, "NEW");
  EXPECT_FALSE(Replace());
  EXPECT_EQ(Eng().ErrCode, 1200);
  EXPECT_EQ(Eng().ErrText, "Record #2 in " + path_ + " [REPLACE]");
  EXPECT_EQ(Bytes(), before);
  ASSERT_TRUE(GO(1));
  ASSERT_TRUE(RLock());  // a lock on another record does not do
  ASSERT_TRUE(GO(2));
  // GO(2) loaded the stored record again, so the new value has to be put back into the image
  // before the next try.
  SetC(1, "NEW");
  EXPECT_FALSE(Replace());
  EXPECT_EQ(Bytes(), before);
  ASSERT_TRUE(RLock());
  SetC(1, "NEW");
  EXPECT_TRUE(Replace()) << Eng().ErrText;
  EXPECT_EQ(RecordBytes(Bytes(), 2), Record({"NEW", "  2"}));
}

TEST_F(RecordUpdateTest, AppendInSharedUseNeedsTheAppendLockAndCountsOthersRecords) {
  Open(CallTable(2));
  ASSERT_TRUE(ClearRecord());
  SetC(1, "A3");
  EXPECT_FALSE(Append());
  EXPECT_EQ(Eng().ErrCode, 5);
  EXPECT_EQ(Eng().ErrText, "File must be locked to append: " + path_ + " [APPEND]");
  ASSERT_TRUE(GO(1));
  ASSERT_TRUE(RLock());
  EXPECT_FALSE(Append());  // record locks are not the append lock
  EXPECT_EQ(Eng().ErrCode, 5);
  Unlock();

  // Another program appends two records meanwhile.
  const std::string path = path_;
  ChildProcess other([path](ChildChannel&) {
    if (!UseAfresh(path) || !ALock()) return 1;
    for (const char* call : {"B3", "B4"}) {
      ClearRecord();
      // The slot of a C field is a length byte followed by the text; length 2 leaves the third
      // character to be padded on disk.
      uint8_t* p = FieldAddress(1);
      p[0] = 2;
      std::memcpy(p + 1, call, 2);
      if (!Append()) return 2;
    }
    return CloseArea() ? 0 : 3;
  });
  ASSERT_EQ(other.Wait(), 0);

  ASSERT_TRUE(ALock());
  ASSERT_TRUE(ClearRecord());
  SetC(1, "A5");
  ASSERT_TRUE(Append()) << Eng().ErrText;
  const TableDesc& d = CurrentWorkArea()->Dbf;
  // This process opened the table with 2 records and the other one added B3 and B4, so the new
  // record can be number 5 only if Append takes the file's current count, not the one known since
  // USE.
  EXPECT_EQ(d.RecordNo, 5);
  EXPECT_EQ(d.RecordCount, 5);
  EXPECT_FALSE(d.AtEof);
  EXPECT_FALSE(d.AtBof);
  EXPECT_EQ(Bytes()[4], 5) << "the header counts the record at once";
  EXPECT_EQ(Bytes().back(), '\x1A');
  EXPECT_EQ(FieldTextOf(1), "A5 ");
  Unlock();
  ASSERT_TRUE(CloseArea());

  const std::string file = Bytes();
  EXPECT_EQ(file.size(), kHeaderLen + 5 * kRecLen + 1);
  EXPECT_EQ(file.back(), '\x1A');
  EXPECT_EQ(uint8_t(file[4]), 5);  // header count
  EXPECT_EQ(RecordBytes(file, 3).substr(0, 3), " B3");
  EXPECT_EQ(RecordBytes(file, 5).substr(0, 3), " A5");
}

TEST_F(RecordUpdateTest, AppendWithoutSharedUseNeedsNoLock) {
  struct Case {
    bool shared_mode;
    std::string options;
  } cases[] = {{false, ""}, {true, " EXCLUSIVE"}};
  for (const Case& c : cases) {
    ResetEngine();
    ShowErrorsOff();
    Eng().SharedMode = c.shared_mode;
    Open(CallTable(1), c.options);
    ASSERT_TRUE(ClearRecord());
    SetC(1, "X");
    EXPECT_TRUE(Append()) << c.options;
    EXPECT_EQ(RecNo(), 2);
    ASSERT_TRUE(CloseArea());
  }
}

// Index entry points that record what they were called with.
struct IndexLog {
  static inline std::vector<std::string> calls;
  // Adds the text of field 1 as the image holds it at that moment, so an entry tells which record
  // values the index code would have seen as well as which hook ran.
  static void Note(const std::string& what) {
    std::string s;
    FieldText(1, s);
    calls.push_back(what + ":" + s);
  }
  static void Install() {
    calls.clear();
    IndexHooks& ix = Eng().Hooks.index;
    ix.HasControllingIndex = [] { return true; };
    ix.SetLockSemaphoreProc = [](bool take) { calls.push_back(take ? "lock" : "unlock"); };
    ix.SyncIndex = [](bool all) { Note(all ? "sync-all" : "sync"); };
    ix.StoreCurrentKeys = [] { Note("store"); };
    ix.CompareKeys = [] { Note("compare"); };
    ix.AppendNewKey = [] { Note("append-key"); };
  }
};

TEST_F(RecordUpdateTest, IndexesSeeTheOldKeysFirstAndTheNewOnesUnderTheWriteLock) {
  Open(CallTable(2), " EXCLUSIVE");
  IndexLog::Install();
  ASSERT_TRUE(GO(2));
  SetC(1, "NEW");
  IndexLog::calls.clear();  // what the movement itself asked for
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  // The caller has already put NEW in the image, yet the first two index calls see R02: Replace
  // shows them the stored record so that the old keys can be kept, then brings NEW back for the
  // comparison. The lock entries enclose all of it.
  EXPECT_EQ(IndexLog::calls, (std::vector<std::string>{"lock", "sync-all:R02", "store:R02",
                                                       "compare:NEW", "unlock"}));
  IndexLog::calls.clear();
  ASSERT_TRUE(ClearRecord());
  SetC(1, "APP");
  ASSERT_TRUE(Append()) << Eng().ErrText;
  EXPECT_EQ(IndexLog::calls,
            (std::vector<std::string>{"lock", "append-key:APP", "store:APP", "unlock"}));
}

TEST_F(RecordUpdateTest, AFailedRewriteLeavesTheOldRecordOnDisk) {
  struct Case {
    const char* name;
    bool indexed;
  } cases[] = {{"plain", false}, {"indexed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngine();
    ShowErrorsOff();
    Open(CallTable(3), " EXCLUSIVE");
    if (c.indexed) IndexLog::Install();
    const std::string before = Bytes();
    os::FaultFileSystem fault(os::PosixFs());
    fault.Inject(os::FsOp::kWrite, 1, 29, 3);  // three bytes reach the file, then it fails
    Eng().Fs = &fault;
    ASSERT_TRUE(GO(2));
    SetC(1, "ZZZ");
    EXPECT_FALSE(Replace());
    EXPECT_EQ(Eng().ErrCode, 29);
    EXPECT_EQ(Eng().ErrText, "File:  " + path_ + " [Replace/Append/PutDbfRecord]");
    // Equality means that the three bytes that got through were overwritten with the old record
    // again.
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(FieldTextOf(1), "ZZZ");  // the caller's values stay for another try
    if (c.indexed) {
      // The index lock must be given back on the failure path too, and the new keys must not be
      // compared in for a record that was not written.
      EXPECT_EQ(IndexLog::calls.back(), "unlock");
      for (const std::string& s : IndexLog::calls) EXPECT_NE(s.substr(0, 7), "compare");
    }
    // The fault object ends with this pass, so the engine must not keep pointing at it. The retry
    // needs no second SetC because the image still holds ZZZ.
    Eng().Fs = &os::PosixFs();
    ASSERT_TRUE(Replace()) << Eng().ErrText;
    EXPECT_EQ(RecordBytes(Bytes(), 2), Record({"ZZZ", "  2"}));
  }
}

TEST_F(RecordUpdateTest, AFailedAppendLeavesEveryCompleteRecordAndNoHalfOne) {
  struct Case {
    const char* name;
    bool disk_full;
  } cases[] = {{"write error", false}, {"disk full", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngine();
    ShowErrorsOff();
    Open(CallTable(2));
    ASSERT_TRUE(ALock());
    os::FaultFileSystem fault(os::PosixFs());
    Eng().Fs = &fault;
    ASSERT_TRUE(ClearRecord());
    // Record 3 is appended through the wrapper before a fault is set, so it is complete and must
    // survive the failed record 4.
    SetC(1, "OK3");
    ASSERT_TRUE(Append());
    if (c.disk_full)
      fault.DiskFullAfter(4);
    else
      fault.Inject(os::FsOp::kWrite, 1, 29, 4);
    SetC(1, "BAD");
    EXPECT_FALSE(Append());
    EXPECT_NE(Eng().ErrCode, 0);
    EXPECT_EQ(CurrentWorkArea()->Dbf.RecordCount, 3);
    EXPECT_EQ(CurrentWorkArea()->Dbf.RecordNo, 3);
    fault.Clear();
    Eng().Fs = &os::PosixFs();
    EXPECT_EQ(Bytes().size(), kHeaderLen + 3 * kRecLen + 1);  // the half record is cut off
    EXPECT_EQ(Bytes().back(), '\x1A');
    EXPECT_EQ(Bytes()[4], 3);
    ASSERT_TRUE(CloseArea()) << Eng().ErrText;

    // USE is called directly because Open would write the table anew and hide what the failure
    // left.
    ASSERT_TRUE(USE(path_)) << Eng().ErrText;
    EXPECT_EQ(RecCount(), 3);
    ASSERT_TRUE(GoBottom());
    EXPECT_EQ(FieldTextOf(1), "OK3");
    EXPECT_EQ(Bytes().size(), kHeaderLen + 3 * kRecLen + 1);
    EXPECT_EQ(Bytes().back(), '\x1A');
    ASSERT_TRUE(CloseArea());
  }
}

TEST_F(RecordUpdateTest, AWriterKilledAmidAppendsLeavesEveryReturnedRecord) {
  Write(CallTable(0));
  const std::string path = path_;
  ChildProcess writer([path](ChildChannel& ch) {
    if (!UseAfresh(path)) return 1;
    for (int i = 1;; ++i) {
      if (!ALock()) return 2;
      ClearRecord();
      char call[8];
      std::snprintf(call, sizeof call, "%03d", i % 1000);
      uint8_t* p = FieldAddress(1);
      p[0] = 3;
      std::memcpy(p + 1, call, 3);
      if (!Append()) return 3;
      Unlock();
      // Sent after Append has returned and the lock is released, so a number the parent receives
      // stands for a record that must be in the file.
      ch.Send(std::to_string(i));
    }
  });
  int returned = 0;
  while (returned < 300) returned = std::stoi(writer.Receive());
  writer.Kill(SIGKILL);
  EXPECT_EQ(writer.Wait(), 128 + SIGKILL);

  Eng().RecountOnOpen = true;
  ASSERT_TRUE(USE(path_)) << Eng().ErrText;
  const int32_t count = RecCount();
  // Not equal, because the writer may have finished more appends between the last number read and
  // the kill.
  EXPECT_GE(count, returned);
  for (int i = 1; i <= count; ++i) {
    ASSERT_TRUE(GO(i)) << i;
    char call[8];
    std::snprintf(call, sizeof call, "%03d", i % 1000);
    ASSERT_EQ(FieldTextOf(1), call) << i;
  }
  // The table takes further appends where the writer stopped.
  ASSERT_TRUE(ALock());
  ASSERT_TRUE(ClearRecord());
  SetC(1, "END");
  ASSERT_TRUE(Append());
  EXPECT_EQ(RecNo(), count + 1);
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// Appends `n` records whose CALL is `tag` followed by the number, taking
// the append lock for each one (retrying while the other program has it).
bool AppendTagged(char tag, int n) {
  for (int i = 0; i < n; ++i) {
    // ALock returning false with no error code means the other program has the lock, so wait and
    // ask again; a code means a real failure and ends the run.
    while (!ALock()) {
      if (Eng().ErrCode != 0) return false;
      Eng().Fs->Sleep(0);
    }
    ClearRecord();
    char call[8];
    std::snprintf(call, sizeof call, "%c%02d", tag, i % 100);
    uint8_t* p = FieldAddress(1);
    p[0] = 3;
    std::memcpy(p + 1, call, 3);
    const bool ok = Append();
    // Released before the result is looked at, so a failed append does not keep the other program
    // waiting.
    Unlock();
    if (!ok) return false;
  }
  return true;
}

TEST_F(RecordUpdateTest, TwoProgramsAppendingUnderTheAppendLockNeverOverwriteEachOther) {
  constexpr int kEach = 150;
  Write(CallTable(0));
  const std::string path = path_;
  ChildProcess other([path](ChildChannel& ch) {
    if (!UseAfresh(path)) return 1;
    // The child has the table open before it reports and then waits for the go, so both programs
    // append during the same stretch.
    ch.Send("ready");
    ch.Receive();
    return AppendTagged('C', kEach) && CloseArea() ? 0 : 2;
  });
  ASSERT_TRUE(USE(path_));
  other.Expect("ready");
  other.Send("go");
  EXPECT_TRUE(AppendTagged('P', kEach)) << Eng().ErrText;
  EXPECT_EQ(other.Wait(), 0);
  ASSERT_TRUE(CloseArea());

  Eng().RecountOnOpen = true;
  ASSERT_TRUE(USE(path_));
  ASSERT_EQ(RecCount(), 2 * kEach);
  int next_p = 0, next_c = 0;
  for (int i = 1; i <= 2 * kEach; ++i) {
    ASSERT_TRUE(GO(i));
    const std::string call = FieldTextOf(1);
    // The first letter picks the counter of its writer, and a record that is lost, doubled or out
    // of order breaks the match with the number expected next.
    int& next = call[0] == 'P' ? next_p : next_c;
    char want[8];
    std::snprintf(want, sizeof want, "%c%02d", call[0], next % 100);
    ASSERT_EQ(call, want) << "record " << i;  // each writer's records in its own order
    ++next;
  }
  EXPECT_EQ(next_p, kEach);
  EXPECT_EQ(next_c, kEach);
}

}  // namespace
}  // namespace kelvane
