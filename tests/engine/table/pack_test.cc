/*
 * Checks marking records as deleted, packing them away, and erasing files by name or pattern,
 * chiefly by comparing whole files byte for byte. A pack writes a copy under a scratch name, then
 * an intent record listing the renames, then renames. Before that record is whole a failure must
 * leave the old table, afterwards the next open must finish the job. This is tested by failing
 * single file operations, by laying out leftovers by hand, and by killing a child process at
 * chosen steps. Numbered write, flush and create cases depend on the order in which Pack calls the
 * file system, so a change there moves them.
 */
#include "engine/table/pack.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/os/fault_file_system.h"
#include "engine/table/dbf_file.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack_commit.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "tests/engine/table/shared_table_fixture.h"

namespace kelvane {
namespace {

using testing::CallTable;
using testing::ChildChannel;
using testing::ChildProcess;
using testing::Dbf2;
using testing::Dbf3;
using testing::FieldTextOf;
using testing::ReadFileBytes;
using testing::Record;
using testing::UseAfresh;
using testing::WriteFileBytes;

constexpr size_t kHeaderLen = 97, kRecLen = 7;  // CallTable's layout

// The bytes a table of the given records has, header dated today.
std::string PackedBytes(const std::vector<int>& kept) {
  Dbf3 t = CallTable(0);
  const CivilDate today = Eng().Fs->Today();
  // The header stores the year as an offset from 1900, so 2024 becomes 124.
  t.yy = uint8_t(today.year - 1900);
  t.mm = uint8_t(today.month);
  t.dd = uint8_t(today.day);
  // The source table reaches up to the highest number wanted and has no record marked deleted. The
  // empty case is handled apart because max_element would then give no element to read.
  const Dbf3 all = CallTable(kept.empty() ? 0 : *std::max_element(kept.begin(), kept.end()));
  for (int n : kept) t.records.push_back(all.records[size_t(n - 1)]);
  return t.Bytes();
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  os::PosixFs().FindFiles(dir + "/*", &names);
  // Sorted so that the lists can be compared whole; the order in which a directory yields its
  // names is not fixed.
  std::sort(names.begin(), names.end());
  return names;
}

class PackTest : public testing::SharedTableTest {};

TEST_F(PackTest, DeleteAndRecallWriteOnlyTheDeletionByte) {
  Open(CallTable(4), " EXCLUSIVE");
  const std::string before = Bytes();
  ASSERT_TRUE(GO(3));
  ASSERT_TRUE(DeleteRec()) << Eng().ErrText;
  EXPECT_TRUE(Deleted());
  EXPECT_EQ(CurrentWorkArea()->Dbf.RecBuf[0], '*');
  std::string expected = before;
  // The deletion byte of record 3 is at 97 + 2 * 7 = 111; all other bytes, the header date
  // included, must stay the same.
  expected[kHeaderLen + 2 * kRecLen] = '*';
  EXPECT_EQ(Bytes(), expected);
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(FieldTextOf(1), "R03");
  // The table is marked as changed in place, since the number of records is the same as before.
  EXPECT_EQ(CurrentWorkArea()->Dbf.FileState, kFileRewritten);
  ASSERT_TRUE(RecallRec()) << Eng().ErrText;
  EXPECT_FALSE(Deleted());
  EXPECT_EQ(Bytes(), before);
}

TEST_F(PackTest, DeleteAndRecallNeedTheRecordLockInSharedUse) {
  Open(CallTable(3));
  const std::string before = Bytes();
  ASSERT_TRUE(GO(2));
  EXPECT_FALSE(DeleteRec());
  EXPECT_EQ(Eng().ErrCode, 1200);
  // The two functions word this error differently: DeleteRec puts the path in front, RecallRec
  // does not.
  EXPECT_EQ(Eng().ErrText, path_ + " Record not locked [DeleteRec]");
  EXPECT_FALSE(RecallRec());
  EXPECT_EQ(Eng().ErrCode, 1200);
  EXPECT_EQ(Eng().ErrText, "Record not locked [RecallRec]");
  ASSERT_TRUE(ALock());
  EXPECT_FALSE(DeleteRec());  // the append lock is not a record lock
  EXPECT_EQ(Eng().ErrCode, 1200);
  EXPECT_FALSE(Deleted());
  EXPECT_EQ(Bytes(), before);
  Unlock();
  ASSERT_TRUE(RLock());
  EXPECT_TRUE(DeleteRec()) << Eng().ErrText;
  EXPECT_EQ(Bytes()[kHeaderLen + kRecLen], '*');
}

TEST_F(PackTest, DeleteAndRecallOutsideTheRecordsReport1103) {
  Open(CallTable(2), " EXCLUSIVE");
  ASSERT_TRUE(GoBottom());
  // From the last record one step leads to the end of file, where there is no record to mark.
  SKIP(1);
  ASSERT_TRUE(dEOF());
  EXPECT_FALSE(DeleteRec());
  EXPECT_EQ(Eng().ErrCode, 1103);
  EXPECT_EQ(Eng().ErrText, path_ + " at EOF [DeleteRec]");
  EXPECT_FALSE(RecallRec());
  EXPECT_EQ(Eng().ErrCode, 1103);
  EXPECT_EQ(Eng().ErrText, path_ + " at EOF [RecallRec]");
  ASSERT_TRUE(CloseArea());
  Open(CallTable(0), " EXCLUSIVE");
  // An empty table has no current record either, so it gives the same 1103.
  EXPECT_FALSE(DeleteRec());
  EXPECT_EQ(Eng().ErrCode, 1103);
}

TEST_F(PackTest, AFailedMarkWriteLeavesTheRecordAsItWas) {
  Open(CallTable(2), " EXCLUSIVE");
  const std::string before = Bytes();
  os::FaultFileSystem fault(os::PosixFs());
  // The first write after this point fails with code 29. The open came earlier and does not count.
  fault.Inject(os::FsOp::kWrite, 1, 29);
  Eng().Fs = &fault;
  EXPECT_FALSE(DeleteRec());
  EXPECT_EQ(Eng().ErrCode, 29);
  EXPECT_EQ(Eng().ErrText, "File:  " + path_ + " [DeleteRec/RecallRec]");
  EXPECT_FALSE(Deleted());
  // The buffer has to agree with the file after the failure; a '*' left here would show a deletion
  // that never reached the disk.
  EXPECT_EQ(CurrentWorkArea()->Dbf.RecBuf[0], ' ');
  EXPECT_EQ(Bytes(), before);
}

TEST_F(PackTest, PackKeepsTheLiveRecordsInOrder) {
  struct Case {
    const char* name;
    int count;
    std::vector<int> deleted, kept;
  } cases[] = {
      {"two of five", 5, {2, 4}, {1, 3, 5}},
      {"first and last", 6, {1, 6}, {2, 3, 4, 5}},
      {"a long run", 9, {3, 4, 5, 6, 7}, {1, 2, 8, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a fresh engine, so settings and errors of the one before cannot carry
    // over.
    ResetEngine();
    ShowErrorsOff();
    Open(CallTable(c.count, c.deleted));
    EXPECT_TRUE(Pack()) << Eng().ErrText;
    EXPECT_EQ(Eng().ErrCode, 0);
    const TableDesc& d = CurrentWorkArea()->Dbf;
    EXPECT_EQ(d.RecordCount, int32_t(c.kept.size()));
    EXPECT_EQ(d.RecordNo, 1);
    EXPECT_FALSE(d.AtEof);
    EXPECT_FALSE(d.AtBof);
    EXPECT_EQ(d.FileState, kFileUnchanged);
    // Record builds the bytes with the deletion mark in front, and substr(1) drops it, leaving a
    // text such as "R01" or "R02".
    EXPECT_EQ(FieldTextOf(1),
              Record({"R" + std::string(c.kept[0] < 10 ? "0" : "") + std::to_string(c.kept[0])})
                  .substr(1));
    // The table was opened shared, Pack needs it exclusively for its work, and the caller must get
    // back the mode it had.
    EXPECT_FALSE(IsExclusive());  // shared again
    EXPECT_EQ(Bytes(), PackedBytes(c.kept));
    // For two of five deleted this is 97 + 3 * 7 + 1 = 119 bytes, the final one being the end
    // mark.
    EXPECT_EQ(Bytes().size(), kHeaderLen + c.kept.size() * kRecLen + 1);
    ASSERT_TRUE(CloseArea());
    EXPECT_EQ(Bytes(), PackedBytes(c.kept));  // closing writes nothing more
    EXPECT_EQ(Files(dir_.path()), std::vector<std::string>{"t.dbf"});
  }
}

TEST_F(PackTest, PackWithoutDeletedRecordsRewritesOnlyHeaderAndEndMark) {
  Dbf3 t = CallTable(3);
  t.end_mark = false;  // the end mark is written back
  Open(t);
  os::FaultFileSystem fault(os::PosixFs());
  // Counting begins after the open, so the zeros below speak about Pack alone.
  Eng().Fs = &fault;
  EXPECT_TRUE(Pack()) << Eng().ErrText;
  // With nothing to drop, the table is corrected in place, and neither a scratch file nor a rename
  // is needed.
  EXPECT_EQ(fault.Calls(os::FsOp::kCreate), 0);  // no scratch file
  EXPECT_EQ(fault.Calls(os::FsOp::kRename), 0);
  EXPECT_EQ(Bytes(), PackedBytes({1, 2, 3}));
}

TEST_F(PackTest, PackOfAnAllDeletedTableLeavesItEmpty) {
  Open(CallTable(3, {1, 2, 3}), " EXCLUSIVE");
  EXPECT_TRUE(Pack()) << Eng().ErrText;
  const TableDesc& d = CurrentWorkArea()->Dbf;
  EXPECT_EQ(d.RecordCount, 0);
  EXPECT_EQ(d.RecordNo, 0);
  EXPECT_TRUE(d.AtEof);
  EXPECT_TRUE(d.AtBof);
  EXPECT_TRUE(IsExclusive());  // opened exclusively by USE: stays so
  // Just the header and the end mark, 98 bytes.
  EXPECT_EQ(Bytes().size(), kHeaderLen + 1);
  EXPECT_EQ(Bytes(), PackedBytes({}));
  ASSERT_TRUE(CloseArea());
  // Opening the result again shows that a file without records is still a valid table.
  ASSERT_TRUE(USE(path_));
  EXPECT_EQ(RecCount(), 0);
}

TEST_F(PackTest, PackOfAnEmptyTableAnswersFalseAndChangesNothing) {
  Open(CallTable(0));
  const std::string before = Bytes();
  // False here does not mean an error: ErrCode stays 0 because there was nothing to pack. After
  // the close the same false comes with 215, so callers need both values.
  EXPECT_FALSE(Pack());
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(Bytes(), before);
  CloseArea();
  EXPECT_FALSE(Pack());
  EXPECT_EQ(Eng().ErrCode, 215);
}

TEST_F(PackTest, PackOfADbase2TableKeepsItsLayout) {
  Dbf2 t;
  t.fields = {{"CALL", 'C', 3}};
  t.records = {Record({"AAA"}), Record({"BBB"}, true), Record({"CCC"})};
  WriteFileBytes(path_, t.Bytes());
  ASSERT_TRUE(USE(path_)) << Eng().ErrText;
  ASSERT_TRUE(Pack()) << Eng().ErrText;
  ASSERT_TRUE(CloseArea());
  const std::string bytes = Bytes();
  // The dBase II header has a fixed size, 8 + 16 * 32 + 1 = 521 bytes, however few fields there
  // are. Two records of 4 bytes and the end mark follow.
  ASSERT_EQ(bytes.size(), 521u + 2 * 4 + 1);
  EXPECT_EQ(bytes[0], 0x02);
  EXPECT_EQ(uint8_t(bytes[1]), 2);  // 16-bit count
  EXPECT_EQ(uint8_t(bytes[2]), 0);
  // The comparison starts behind the first 8 bytes, which hold the count and the date that a pack
  // may change.
  EXPECT_EQ(bytes.substr(8, 513), t.Bytes().substr(8, 513));  // descriptors kept
  EXPECT_EQ(bytes.substr(521), " AAA CCC\x1A");
}

TEST_F(PackTest, PackIsRefusedWhileAnotherProgramHasTheTableOpen) {
  Open(CallTable(4, {2}));
  ASSERT_TRUE(GO(3));
  // Taken to show what a refused pack costs: trying for exclusive use reopens the table, and this
  // lock is lost even though no record changes.
  ASSERT_TRUE(RLock());
  const std::string before = Bytes();
  const std::string path = path_;
  ChildProcess other([path](ChildChannel& ch) {
    if (!UseAfresh(path)) return 1;
    // Sent once the table is open there, so Pack below is certain to meet a second user.
    ch.Send("open");
    ch.Receive();
    return CloseArea() ? 0 : 2;
  });
  other.Expect("open");
  EXPECT_FALSE(Pack());
  EXPECT_EQ(Eng().ErrCode, 32);
  EXPECT_EQ(Eng().ErrText, "Cannot open database exclusively. " + path_ + " [Pack]");
  // Taken together, the checks from here on show that a refusal leaves the area usable: still
  // open, shared, with its four records readable.
  EXPECT_EQ(Bytes(), before);  // no record moved
  ASSERT_NE(CurrentWorkArea(), nullptr);
  EXPECT_FALSE(IsExclusive());
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);  // the reopen ended the locks
  EXPECT_EQ(RecCount(), 4);
  ASSERT_TRUE(GO(4));
  EXPECT_EQ(FieldTextOf(1), "R04");

  other.Send("close");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_TRUE(Pack()) << Eng().ErrText;
  EXPECT_EQ(Bytes(), PackedBytes({1, 3, 4}));
  // Shared again: another program can open the table.
  ChildProcess reader([path](ChildChannel&) { return UseAfresh(path) && RecCount() == 3 ? 0 : 1; });
  EXPECT_EQ(reader.Wait(), 0);
}

TEST_F(PackTest, PackKeepsRecordsAnotherProgramAppendedSinceTheLastCount) {
  Open(CallTable(3, {1}));
  const std::string path = path_;
  ChildProcess other([path](ChildChannel&) {
    // Append in shared use needs the append lock, so the child takes it first.
    if (!UseAfresh(path) || !ALock()) return 1;
    GO(3);
    if (!Append() || !CloseArea()) return 2;  // a copy of record 3
    return 0;
  });
  // The child must be finished and have closed the table before Pack, which needs to be its sole
  // user.
  ASSERT_EQ(other.Wait(), 0);
  EXPECT_EQ(CurrentWorkArea()->Dbf.RecordCount, 3);  // not counted yet here
  // Working from the old count of 3 would lose the new fourth record. Pack has to count again,
  // then drop record 1 and keep 2, 3 and the copy of 3.
  EXPECT_TRUE(Pack()) << Eng().ErrText;
  EXPECT_EQ(Bytes(), PackedBytes({2, 3, 3}));
}

TEST_F(PackTest, AFailedPackLeavesTheTableAsItWas) {
  struct Case {
    const char* name;
    os::FsOp op;
    // Counts calls of this one operation from 1. For this table the writes are first records,
    // moved records, end mark, header, intent record; the flushes are the copy, the intent record,
    // the folder.
    int nth;
  } cases[] = {
      {"scratch file not created", os::FsOp::kCreate, 1},
      {"first record write", os::FsOp::kWrite, 1},
      {"end mark", os::FsOp::kWrite, 3},
      {"header", os::FsOp::kWrite, 4},
      {"flush", os::FsOp::kFlush, 1},
      {"read", os::FsOp::kRead, 1},
      // The intent record that marks the commit point; the renames after it
      // go forward (the write-point sweeps show them).
      {"pack record not created", os::FsOp::kCreate, 2},
      {"pack record write", os::FsOp::kWrite, 5},
      {"pack record flush", os::FsOp::kFlush, 2},
      {"folder sync after the pack record", os::FsOp::kFlush, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngine();
    ShowErrorsOff();
    Open(CallTable(5, {2, 4}));
    const std::string before = Bytes();
    os::FaultFileSystem fault(os::PosixFs());
    fault.Inject(c.op, c.nth, 29, 3);
    // Set after the open, so that the numbering in the table of cases starts with Pack's own first
    // call.
    Eng().Fs = &fault;
    EXPECT_FALSE(Pack());
    EXPECT_NE(Eng().ErrCode, 0);
    // The fault object ends with this pass of the loop, and the checks and the second pack need
    // working files.
    Eng().Fs = &os::PosixFs();
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(Files(dir_.path()), std::vector<std::string>{"t.dbf"});  // no scratch file left
    // The table is still open and whole; it stays exclusive until closed.
    ASSERT_NE(CurrentWorkArea(), nullptr);
    EXPECT_EQ(RecCount(), 5);
    ASSERT_TRUE(GO(5));
    EXPECT_EQ(FieldTextOf(1), "R05");
    // Closing and opening again returns the table to shared use before the pack is repeated.
    ASSERT_TRUE(CloseArea());
    ASSERT_TRUE(USE(path_));
    EXPECT_EQ(RecCount(), 5);
    EXPECT_TRUE(Pack()) << Eng().ErrText;  // and packs once the fault is gone
    EXPECT_EQ(Bytes(), PackedBytes({1, 3, 5}));
    ASSERT_TRUE(CloseArea());
  }
}

// The table is asked for as t.dbf but is stored as T.DBF. A pack that renamed its copy to the name
// asked for would leave two files on a system that tells letter cases apart.
TEST_F(PackTest, PackReplacesTheFileOfTheNameOnDisk) {
  WriteFileBytes(dir_.File("T.DBF"), CallTable(3, {2}).Bytes());
  ASSERT_TRUE(USE(dir_.File("t.dbf"))) << Eng().ErrText;
  EXPECT_TRUE(Pack()) << Eng().ErrText;
  ASSERT_TRUE(CloseArea());
  EXPECT_EQ(Files(dir_.path()), std::vector<std::string>{"T.DBF"});
  EXPECT_EQ(ReadFileBytes(dir_.File("T.DBF")), PackedBytes({1, 3}));
}

// Static members, because the hooks are lambdas without captures. Being static they also outlast a
// test, so each use clears or restores them.
struct PackHooks {
  static inline std::vector<std::string> calls;
  static inline bool memo_ok = true;
  static inline std::string dir;
};

// The memo file and the indexes are written from the packed copy of the
// table (its record count) under scratch names, and replaced together with
// the table; a failing memo step leaves every old file, so the indexes
// still match the records.
TEST_F(PackTest, PackWritesMemoFileAndIndexesFromThePackedCopyAndReplacesThemTogether) {
  Dbf3 t = CallTable(3, {1});
  // Version 0x83 marks a dBase III table with a memo file, which brings the memo hooks into play.
  t.version = 0x83;
  WriteFileBytes(dir_.File("t.dbt"), "old memo");
  WriteFileBytes(dir_.File("t.ndx"), "old index");
  Open(t);
  PackHooks::calls.clear();
  PackHooks::dir = dir_.path();
  IndexHooks& ix = Eng().Hooks.index;
  ix.HasOpenIndexes = [] { return true; };
  ix.BuildPackedIndexes = [](std::vector<FileSwap>* swaps) {
    // RecCount already answers 2 inside the hook, so the index builder sees the packed table and
    // not the old one of three records.
    PackHooks::calls.push_back("index:" + std::to_string(RecCount()));
    WriteFileBytes(PackHooks::dir + "/t.ndx.$$$", "new index");
    // A swap is the scratch name followed by the final name. The hook only adds it to the list,
    // and Pack does the replacing together with the table's own.
    swaps->push_back({PackHooks::dir + "/t.ndx.$$$", PackHooks::dir + "/t.ndx"});
    return true;
  };
  ix.ReopenIndexes = [] { PackHooks::calls.push_back("reopen indexes"); };
  MemoHooks& memo = Eng().Hooks.memo;
  memo.WritePackedMemo = [](int, int32_t records, FileSwap* swap) {
    PackHooks::calls.push_back("memo:" + std::to_string(records));
    if (!PackHooks::memo_ok) {
      // The hook sets the error itself, and Pack is expected to hand this 1005 on to its caller.
      SetError(1005, "memo");
      return false;
    }
    WriteFileBytes(PackHooks::dir + "/t.dt~", "new memo");
    *swap = {PackHooks::dir + "/t.dt~", PackHooks::dir + "/t.dbt"};
    return true;
  };
  memo.ReopenPackedMemo = [] {
    PackHooks::calls.push_back("reopen memo");
    return true;
  };
  EXPECT_TRUE(Pack()) << Eng().ErrText;
  // The memo file comes first, then the indexes; reopening comes last, when the new files are
  // under their final names.
  EXPECT_EQ(PackHooks::calls,
            (std::vector<std::string>{"memo:2", "index:2", "reopen memo", "reopen indexes"}));
  EXPECT_EQ(ReadFileBytes(dir_.File("t.dbt")), "new memo");
  EXPECT_EQ(ReadFileBytes(dir_.File("t.ndx")), "new index");
  EXPECT_EQ(Files(dir_.path()), (std::vector<std::string>{"t.dbf", "t.dbt", "t.ndx"}));

  PackHooks::calls.clear();
  PackHooks::memo_ok = false;
  ASSERT_TRUE(GO(1));
  // The successful pack returned the table to shared use, so DeleteRec needs the record lock.
  ASSERT_TRUE(RLock());
  ASSERT_TRUE(DeleteRec());
  // Read after the deletion, because the mark itself is already in the file and has to survive the
  // failed pack.
  const std::string before = Bytes();
  EXPECT_FALSE(Pack());
  PackHooks::memo_ok = true;
  EXPECT_EQ(Eng().ErrCode, 1005);
  // After a failed memo step the indexes are neither built nor reopened.
  EXPECT_EQ(PackHooks::calls, (std::vector<std::string>{"memo:1"}));
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(RecCount(), 2);
  EXPECT_EQ(ReadFileBytes(dir_.File("t.dbt")), "new memo");
  EXPECT_EQ(Files(dir_.path()), (std::vector<std::string>{"t.dbf", "t.dbt", "t.ndx"}));
  EXPECT_FALSE(IsExclusive());
}

// What a killed pack leaves is put right by the next open of the table:
// scratch files without a whole intent record are removed, a whole record
// is carried out for the renames not yet done. The names follow the letter
// case of the table's name.
TEST_F(PackTest, TheNextOpenFinishesOrUndoesWhatAKilledPackLeft) {
  // An intent record is a title line, one line per rename with the names split by a tab, and END
  // with the number of renames. A bare "END" is therefore torn, while "END 2" after two lines is
  // whole.
  struct Case {
    const char* name;
    bool upper;
    const char* intent;  // nullptr: none; %T, %M: the scratch names
    bool table_renamed;  // the table's rename was done before the kill
    bool packed;         // the state the open must show
  } cases[] = {
      {"scratch files, no record", false, nullptr, false, false},
      {"a torn record", false, "KELVANE PACK INTENT 1\nt.db~\tt.dbf\n", false, false},
      {"a record torn in its last line", false,
       "KELVANE PACK INTENT 1\nt.db~\tt.dbf\nt.dt~\tt.dbt\nEND", false, false},
      {"a whole record, nothing renamed", false,
       "KELVANE PACK INTENT 1\nt.db~\tt.dbf\nt.dt~\tt.dbt\nEND 2\n", false, true},
      {"a whole record, the table renamed", false,
       "KELVANE PACK INTENT 1\nt.db~\tt.dbf\nt.dt~\tt.dbt\nEND 2\n", true, true},
      {"upper-case names", true, "KELVANE PACK INTENT 1\nT.DB~\tT.DBF\nT.DT~\tT.DBT\nEND 2\n",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, and leftovers of the previous case would change what the open
    // finds.
    for (const std::string& f : Files(dir_.path())) std::remove(dir_.File(f).c_str());
    auto name = [&](std::string n) {
      if (c.upper) std::transform(n.begin(), n.end(), n.begin(), ::toupper);
      return dir_.File(n);
    };
    const std::string old_table = CallTable(3, {2}).Bytes(), new_table = PackedBytes({1, 3});
    WriteFileBytes(name("t.dbf"), c.table_renamed ? new_table : old_table);
    WriteFileBytes(name("t.dbt"), "old memo file");
    // A rename takes the scratch file away, so t.db~ exists only where the table's rename was not
    // yet done.
    if (!c.table_renamed) WriteFileBytes(name("t.db~"), new_table);
    WriteFileBytes(name("t.dt~"), "new memo file");
    if (c.intent) WriteFileBytes(name("t.pk~"), c.intent);
    // Empties the list, so that the single notice expected below must come from this USE.
    TakeNotices();
    ASSERT_TRUE(USE(dir_.File("t.dbf"))) << Eng().ErrText;
    // Records 1 and 3 remain if the pack is carried out, all three if it is undone.
    EXPECT_EQ(RecCount(), c.packed ? 2 : 3);
    EXPECT_EQ(ReadFileBytes(name("t.dbf")), c.packed ? new_table : old_table);
    EXPECT_EQ(ReadFileBytes(name("t.dbt")), c.packed ? "new memo file" : "old memo file");
    const std::vector<std::string> notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(c.packed ? "finished the pack" : "removed the unfinished pack"),
              std::string::npos)
        << notices[0];
    ASSERT_TRUE(CloseArea());
    // The scratch files and the intent record must be gone whichever way the open went.
    std::vector<std::string> expect = {"t.dbf", "t.dbt"};
    if (c.upper) expect = {"T.DBF", "T.DBT"};
    EXPECT_EQ(Files(dir_.path()), expect);
  }
}

// Each scratch file a killed pack can leave alone beside the table, also in
// the other letter case, is removed by the next open; a file of another
// table beside it stays.
TEST_F(PackTest, TheNextOpenRemovesEachScratchFileAKilledPackLeft) {
  for (const char* left : {"t.db~", "t.dt~", "t.dbf.$$$", "T.DB~", "T.DT~", "T.DBF.$$$"}) {
    SCOPED_TRACE(left);
    for (const std::string& f : Files(dir_.path())) std::remove(dir_.File(f).c_str());
    WriteFileBytes(dir_.File("t.dbf"), CallTable(3).Bytes());
    WriteFileBytes(dir_.File(left), "scratch");
    // Its name differs from t.db~ by one letter, so a clean-up that matched too loosely would
    // delete it.
    WriteFileBytes(dir_.File("tx.db~"), "another table's");
    TakeNotices();
    ASSERT_TRUE(USE(dir_.File("t.dbf"))) << Eng().ErrText;
    EXPECT_EQ(RecCount(), 3);
    const std::vector<std::string> notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("removed the unfinished pack"), std::string::npos) << notices[0];
    ASSERT_TRUE(CloseArea());
    EXPECT_EQ(Files(dir_.path()), (std::vector<std::string>{"t.dbf", "tx.db~"}));
  }
}

// While a pack runs, it holds its intent record: another program's open
// leaves the record and the scratch files alone (and finds the table in
// use).
TEST_F(PackTest, AnOpenLeavesAPackInProgressAlone) {
  Write(CallTable(3, {2}));
  const std::string intent = "KELVANE PACK INTENT 1\nt.db~\tt.dbf\nEND 1\n";
  WriteFileBytes(dir_.File("t.pk~"), intent);
  WriteFileBytes(dir_.File("t.db~"), PackedBytes({1, 3}));
  os::FileHandle held = os::kNoFile, table = os::kNoFile;
  // The handle plays the running pack: while the intent record is held exclusively, an open must
  // not take it for a leftover, although its contents are whole.
  ASSERT_EQ(os::PosixFs().Open(dir_.File("t.pk~"), os::kModeExclusive, &held), 0);
  ASSERT_EQ(os::PosixFs().Open(path_, os::kModeExclusive, &table), 0);
  EXPECT_FALSE(USE(path_));
  EXPECT_EQ(Eng().ErrCode, 32);
  EXPECT_EQ(ReadFileBytes(dir_.File("t.pk~")), intent);
  EXPECT_EQ(ReadFileBytes(dir_.File("t.db~")), PackedBytes({1, 3}));
  // With both handles closed nobody claims the record any more, so the same USE now completes the
  // rename and finds two records.
  os::PosixFs().Close(held);
  os::PosixFs().Close(table);
  ASSERT_TRUE(USE(path_)) << Eng().ErrText;
  EXPECT_EQ(RecCount(), 2);
}

TEST_F(PackTest, EraseFilesDeletesOneFileOrEveryPlainFileMatchingAPattern) {
  for (const char* n : {"a.tmp", "B.TMP", "c.tmp.keep", "d.txt", ".hidden.tmp"}) {
    WriteFileBytes(dir_.File(n), "x");
  }
  ASSERT_EQ(mkdir(dir_.File("sub.tmp").c_str(), 0755), 0);
  // The pattern ignores letter case and so takes B.TMP, but it passes over the dot file, the
  // directory sub.tmp, and c.tmp.keep, whose name goes on after ".tmp".
  EXPECT_TRUE(EraseFiles(dir_.File("*.tmp"))) << Eng().ErrText;
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(Files(dir_.path()),
            (std::vector<std::string>{".hidden.tmp", "c.tmp.keep", "d.txt", "sub.tmp"}));
  EXPECT_TRUE(EraseFiles(dir_.File("?.txt")));
  EXPECT_TRUE(EraseFiles(dir_.File("*.none")));  // nothing matches: no error
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_TRUE(EraseFiles(dir_.File("c.tmp.keep")));
  EXPECT_EQ(Files(dir_.path()), (std::vector<std::string>{".hidden.tmp", "sub.tmp"}));

  // A plain name that does not exist is an error, code 2, unlike a pattern that matches nothing.
  EXPECT_FALSE(EraseFiles(dir_.File("gone.txt")));
  EXPECT_EQ(Eng().ErrCode, 2);
  EXPECT_EQ(Eng().ErrText, "Error erasing " + dir_.File("gone.txt"));
}

TEST_F(PackTest, EraseFilesCountsTheFilesItCouldNotDelete) {
  for (const char* n : {"a.tmp", "b.tmp", "c.tmp"}) WriteFileBytes(dir_.File(n), "x");
  os::FaultFileSystem fault(os::PosixFs());
  fault.Inject(os::FsOp::kRemove, 1, 5);  // the first removal
  fault.Inject(os::FsOp::kRemove, 2, 5);  // counted from the second: the third
  Eng().Fs = &fault;
  const std::string pattern = dir_.File("*.TMP");
  // A failure does not stop the run: the first and third removals fail, the second still happens,
  // and the message gives the total of 2.
  EXPECT_FALSE(EraseFiles(pattern));
  EXPECT_EQ(Eng().ErrCode, 5);
  EXPECT_EQ(Eng().ErrText, "Could not erase 2 files like " + pattern);
  Eng().Fs = &os::PosixFs();
  EXPECT_EQ(Files(dir_.path()).size(), 2u);
}

TEST_F(PackTest, EraseFilesTakesARelativePatternFromTheCurrentDirectory) {
  WriteFileBytes(dir_.File("x.tmp"), "x");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const bool ok = EraseFiles("*.tmp");
  // Restored before the expectations, so that a failure does not leave the process in the
  // temporary directory; the result is kept in `ok` until then.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(ok) << Eng().ErrText;
  EXPECT_TRUE(Files(dir_.path()).empty());
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// Forwards every call to the real file system; before the nth call of one
// operation it tells the parent and waits (to be killed there).
class PausingFs final : public os::FileSystem {
 public:
  // `nth` counts from 1 and covers calls of `op` alone; other operations do not use it up.
  PausingFs(ChildChannel& ch, os::FsOp op, int nth) : ch_(ch), op_(op), left_(nth) {}
  uint16_t Open(const std::string& p, uint8_t m, os::FileHandle* o) override {
    return fs_.Open(p, m, o);
  }
  uint16_t Create(const std::string& p, os::FileHandle* o) override { return fs_.Create(p, o); }
  uint16_t CreateUnique(const std::string& d, std::string* p, os::FileHandle* o) override {
    return fs_.CreateUnique(d, p, o);
  }
  uint16_t Close(os::FileHandle h) override { return fs_.Close(h); }
  uint16_t ReadAt(os::FileHandle h, uint64_t at, void* b, size_t n, size_t* d) override {
    return fs_.ReadAt(h, at, b, n, d);
  }
  uint16_t WriteAt(os::FileHandle h, uint64_t at, const void* b, size_t n) override {
    Point(os::FsOp::kWrite);
    return fs_.WriteAt(h, at, b, n);
  }
  uint16_t Size(os::FileHandle h, uint64_t* s) override { return fs_.Size(h, s); }
  uint16_t Truncate(os::FileHandle h, uint64_t s) override { return fs_.Truncate(h, s); }
  uint16_t Flush(os::FileHandle h) override {
    Point(os::FsOp::kFlush);
    return fs_.Flush(h);
  }
  uint16_t SyncDirectory(const std::string& dir) override {
    // A folder sync counts as a flush, so the kill cases below number both in one series: the
    // third flush is the sync after the intent record.
    Point(os::FsOp::kFlush);
    return fs_.SyncDirectory(dir);
  }
  uint16_t LockRange(os::FileHandle h, uint64_t o, uint64_t l, bool x) override {
    return fs_.LockRange(h, o, l, x);
  }
  uint16_t UnlockRange(os::FileHandle h, uint64_t o, uint64_t l) override {
    return fs_.UnlockRange(h, o, l);
  }
  uint16_t Remove(const std::string& p) override { return fs_.Remove(p); }
  uint16_t Rename(const std::string& f, const std::string& t) override {
    Point(os::FsOp::kRename);
    return fs_.Rename(f, t);
  }
  bool Exists(const std::string& p) override { return fs_.Exists(p); }
  uint16_t FindFiles(const std::string& p, std::vector<std::string>* n) override {
    return fs_.FindFiles(p, n);
  }
  uint16_t FreeSpace(const std::string& p, uint64_t* b) override { return fs_.FreeSpace(p, b); }
  uint16_t CurrentDirectory(std::string* d) override { return fs_.CurrentDirectory(d); }
  uint32_t Ticks() override { return fs_.Ticks(); }
  os::CivilDate Today() override { return fs_.Today(); }
  std::string GetEnv(const std::string& name) override { return fs_.GetEnv(name); }
  void Sleep(uint32_t ms) override { fs_.Sleep(ms); }

 private:
  // Counts down on the chosen operation and pauses when the counter reaches exactly 0. Later calls
  // take it below 0 and pass straight through, so there is at most one pause.
  void Point(os::FsOp op) {
    if (op != op_ || --left_ != 0) return;
    ch_.Send("paused");
    // Blocks before the real call is made, so the operation named by a case has not happened when
    // the process is killed.
    ch_.Receive();
  }
  os::FileSystem& fs_ = os::PosixFs();
  ChildChannel& ch_;
  os::FsOp op_;
  int left_;
};

TEST_F(PackTest, APackKilledAtAnyStepLeavesTheOldTableOrThePackedOne) {
  struct Case {
    const char* name;
    os::FsOp op;
    int nth;
    // The answer turns at the fifth write. Before it the intent record has no contents and the
    // pack is undone; once written, its bytes outlive the killed process even without a flush, so
    // the next open carries it out.
    bool packed;  // which table the file must be afterwards
  } cases[] = {
      {"while copying the first records", os::FsOp::kWrite, 1, false},
      {"while writing moved records", os::FsOp::kWrite, 2, false},
      {"before the end mark", os::FsOp::kWrite, 3, false},
      {"before the header", os::FsOp::kWrite, 4, false},
      {"before the copy is flushed", os::FsOp::kFlush, 1, false},
      {"before the pack record is written", os::FsOp::kWrite, 5, false},
      // The pack record is whole from here on: the next open goes forward.
      {"before the pack record is flushed", os::FsOp::kFlush, 2, true},
      {"before the folder is synced", os::FsOp::kFlush, 3, true},
      {"before the rename", os::FsOp::kRename, 1, true},
      {"after the rename", os::FsOp::kFlush, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes a fresh table for each case, since the pack of the case before may have replaced the
    // file.
    Write(CallTable(6, {2, 5}));
    const std::string before = Bytes();
    const std::string path = path_;
    ChildProcess packer([path, c](ChildChannel& ch) {
      if (!UseAfresh(path)) return 1;
      PausingFs fs(ch, c.op, c.nth);
      // Installed after the table is open, so the numbering begins with Pack.
      Eng().Fs = &fs;
      Pack();
      // If the chosen call never comes, the parent receives this in place of "paused" and the case
      // fails, which shows that its number no longer fits.
      ch.Send("done");
      return 0;
    });
    packer.Expect("paused");
    packer.Kill(SIGKILL);
    // The process must be gone before USE, because its hold on the table and the intent record
    // ends with it.
    packer.Wait();
    TakeNotices();
    ASSERT_TRUE(USE(path_)) << Eng().ErrText;
    EXPECT_EQ(RecCount(), c.packed ? 4 : 6);
    EXPECT_EQ(Bytes(), c.packed ? PackedBytes({1, 3, 4, 6}) : before);
    EXPECT_EQ(TakeNotices().size(), 1u) << "the open tells what it finished or removed";
    ASSERT_TRUE(CloseArea());
    // Whether finished or undone, the open leaves nothing but the table.
    EXPECT_EQ(Files(dir_.path()), std::vector<std::string>{"t.dbf"});
  }
}

}  // namespace
}  // namespace kelvane
