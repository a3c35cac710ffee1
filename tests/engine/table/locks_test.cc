/*
 * Checks which byte ranges the engine's record, append and table-byte locks occupy, how a work
 * area keeps its list of held locks, and what callers get back on refusal or misuse. Most tests
 * open a small table through the shared fixture, take locks, and then compare the area's LockState
 * and LockList with what ProbeLock finds on the file. Where two programs must compete, a child
 * process obeys one-word commands and answers each, which keeps both sides in a fixed order.
 * Opening modes and the creation of unique file names are covered as well.
 */
#include "engine/table/locks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/os/fault_file_system.h"
#include "engine/table/navigation.h"
#include "tests/engine/table/shared_table_fixture.h"

namespace kelvane {
namespace {

using testing::CallTable;
using testing::ChildChannel;
using testing::ChildProcess;
using testing::ProbeLock;
using testing::UseAfresh;

class LocksTest : public testing::SharedTableTest {};

// 97 is a 32-byte header, two 32-byte field descriptors and a terminator byte; 7 is the deletion
// byte plus two fields of three characters.
constexpr uint64_t kHeaderLen = 97, kRecLen = 7;  // CallTable's layout
// Records count from 1, so record 5 starts at kLockBase + 97 + 4 * 7, which is kLockBase + 125.
constexpr uint64_t RecordRange(int n) {
  return kLockBase + kHeaderLen + (n - 1) * kRecLen;
}

TEST_F(LocksTest, RecordLockCoversExactlyTheRecordsRangeBeyondTheLockBase) {
  Open(CallTable(6));
  ASSERT_TRUE(GO(5));
  ASSERT_TRUE(RLock());
  EXPECT_EQ(RecordLockOffset(CurrentWorkArea()->Dbf, 5), RecordRange(5));
  struct Case {
    uint64_t offset, length;
    int expected;  // 0 free, 1 refused
  } cases[] = {
      {RecordRange(5), 1, 1},                // first byte
      {RecordRange(5) + kRecLen - 1, 1, 1},  // last byte
      {RecordRange(5) - 1, 1, 0},            // last byte of record 4
      {RecordRange(5) + kRecLen, 1, 0},      // first byte of record 6
      {kAppendByteOffset, 1, 0},
      {kTableByteOffset, 1, 0},
      {kHeaderLen + 4 * kRecLen, kRecLen, 0},  // the data itself is never locked
  };
  // The one-byte probes at both edges would catch a range that is one byte too long, too short or
  // shifted.
  for (const Case& c : cases) {
    EXPECT_EQ(ProbeLock(path_, c.offset, c.length), c.expected) << c.offset;
  }
  EXPECT_TRUE(UnlockRec(5));
  EXPECT_EQ(ProbeLock(path_, RecordRange(5), kRecLen), 0);
}

TEST_F(LocksTest, AppendLockIsTheByteAfterTheLockBaseAndUnlockReleasesIt) {
  Open(CallTable(2));
  ASSERT_TRUE(ALock());
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockAppend);
  EXPECT_EQ(ProbeLock(path_, kAppendByteOffset, 1), 1);
  EXPECT_EQ(ProbeLock(path_, kTableByteOffset, 1), 0);
  EXPECT_TRUE(ALock());  // already held
  Unlock();
  // The outcome of Unlock is read from ErrCode, here and in the child programs below.
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);
  EXPECT_EQ(ProbeLock(path_, kAppendByteOffset, 1), 0);
}

// A refusal shows only in the return value: ErrCode stays 0 and the lock already held keeps its
// state. The area must be unlocked before it can change from one kind to the other.
TEST_F(LocksTest, TheTwoKindsOfLockExcludeEachOtherWithoutAnError) {
  Open(CallTable(3));
  ASSERT_TRUE(RLock());
  EXPECT_FALSE(ALock());
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockRecords);
  Unlock();
  ASSERT_TRUE(ALock());
  EXPECT_FALSE(RLock());
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_FALSE(IsLocked(1));
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockAppend);
}

TEST_F(LocksTest, LockListKeepsOneEntryPerRecordAndReleasesByPosition) {
  Open(CallTable(5));
  for (int n : {2, 4, 3}) {
    ASSERT_TRUE(GO(n));
    ASSERT_TRUE(RLock());
  }
  ASSERT_TRUE(RLock());  // 3 again: no second entry
  WorkArea& a = *CurrentWorkArea();
  EXPECT_EQ(a.LockCount, 3);
  EXPECT_EQ(a.LockList, (std::vector<int32_t>{3, 4, 2}));  // newest first
  EXPECT_TRUE(IsLocked(4));
  EXPECT_FALSE(IsLocked(5));

  // Negative arguments pick by age, not by record number: -1 takes the back of the list, -2 the
  // front. From {3, 4, 2} they remove 2 and then 3, leaving 4.
  EXPECT_TRUE(UnlockRec(-1));  // the oldest: 2
  EXPECT_EQ(a.LockList, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(ProbeLock(path_, RecordRange(2), kRecLen), 0);
  EXPECT_EQ(ProbeLock(path_, RecordRange(4), kRecLen), 1);
  EXPECT_TRUE(UnlockRec(-2));  // the newest: 3
  EXPECT_EQ(a.LockList, (std::vector<int32_t>{4}));
  EXPECT_TRUE(UnlockRec(4));
  EXPECT_EQ(a.LockCount, 0);
  // Releasing the last entry must also reset the state, because an area still marked as holding
  // record locks would refuse ALock.
  EXPECT_EQ(a.LockState, kLockNone);
  EXPECT_EQ(ProbeLock(path_, RecordRange(4), kRecLen), 0);
}

TEST_F(LocksTest, UnlockAllReleasesEveryRecordLock) {
  Open(CallTable(5));
  for (int n : {1, 3, 5}) {
    ASSERT_TRUE(GO(n));
    ASSERT_TRUE(RLock());
  }
  // -3 empties the whole list in one call, whatever the current record is.
  EXPECT_TRUE(UnlockRec(-3));
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);
  EXPECT_TRUE(CurrentWorkArea()->LockList.empty());
  for (int n : {1, 3, 5}) EXPECT_EQ(ProbeLock(path_, RecordRange(n), kRecLen), 0) << n;
}

// Kept at namespace scope so that the captureless lambda given to SetHaltHook can count in it.
int halts = 0;

TEST_F(LocksTest, UnlockRecErrorsAreStoredButNeverShown) {
  Open(CallTable(8));
  ASSERT_TRUE(GO(2));
  ASSERT_TRUE(RLock());
  halts = 0;
  SetFatalDisplay([](const std::string&) {});
  SetHaltHook([](int) { ++halts; });
  // Showing errors is switched on with a silent display and a counting halt hook, so an error that
  // was shown and halted would be noticed through halts.
  ShowErrorsOn();
  // 7 is a possible record number that is not locked and gets the explanatory text. 0 and -4 name
  // neither a record nor a position, and get just the call in brackets.
  struct Case {
    int32_t n;
    std::string text;
  } cases[] = {
      {7, "Record not locked. [UnlockRec(7)]"},
      {0, "[UnlockRec(0)]"},
      {-4, "[UnlockRec(-4)]"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(UnlockRec(c.n)) << c.n;
    EXPECT_EQ(Eng().ErrCode, 220) << c.n;
    EXPECT_EQ(Eng().ErrText, c.text);
  }
  ShowErrorsOff();
  SetHaltHook(nullptr);
  SetFatalDisplay(nullptr);
  EXPECT_EQ(halts, 0);
  EXPECT_TRUE(IsLocked(2));  // untouched by the failed calls
  // Position arguments on an empty list release nothing.
  Unlock();
  EXPECT_FALSE(UnlockRec(-1));
  // -1 is a valid position argument, so on an empty list it gets the "Record not locked." text,
  // unlike -4 above.
  EXPECT_EQ(Eng().ErrText, "Record not locked. [UnlockRec(-1)]");
  EXPECT_FALSE(UnlockRec(-2));
  EXPECT_EQ(Eng().ErrCode, 220);
}

TEST_F(LocksTest, WithoutSharedUseTheBookkeepingRunsButNoRangeIsLocked) {
  struct Case {
    const char* name;
    bool shared_mode;
    std::string options;
  } cases[] = {{"shared mode off", false, ""}, {"exclusive table", true, " EXCLUSIVE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetEngine();
    ShowErrorsOff();
    // Set between the reset and the open, so the reset does not undo it and the table is opened
    // under the mode being tested.
    Eng().SharedMode = c.shared_mode;
    Open(CallTable(3), c.options);
    // Installed after the open, so the call counts at the end belong to the lock functions alone.
    os::FaultFileSystem fault(os::PosixFs());
    fault.RefuseLocks(true);  // a real lock attempt would fail
    Eng().Fs = &fault;
    ASSERT_TRUE(GO(2));
    EXPECT_TRUE(RLock());
    EXPECT_TRUE(IsLocked(2));
    EXPECT_FALSE(IsLocked(3));
    EXPECT_FALSE(ALock());  // record locks held
    EXPECT_TRUE(UnlockRec(2));
    EXPECT_TRUE(ALock());
    Unlock();
    EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);
    EXPECT_EQ(fault.Calls(os::FsOp::kLock), 0);
    EXPECT_EQ(fault.Calls(os::FsOp::kUnlock), 0);
    // The wrapper lives only for this pass of the loop; the real file system goes back before
    // CloseArea uses it.
    Eng().Fs = &os::PosixFs();
    CloseArea();
  }
}

// ALock and UnlockRec answer true on an empty area, so their return value alone does not prove
// that a table was there; ErrCode 215 does.
TEST_F(LocksTest, EmptyAreaAnswersWith215) {
  struct Case {
    const char* name;
    bool (*call)();
    bool answer;
  } cases[] = {
      {"ALock", [] { return ALock(); }, true},  // nothing to lock: true, with 215
      {"RLock", [] { return RLock(); }, false},
      {"IsLocked", [] { return IsLocked(1); }, false},
      {"UnlockRec", [] { return UnlockRec(1); }, true},
      {"LockTableByte", [] { return LockTableByte(); }, false},
  };
  for (const Case& c : cases) {
    // Cleared before each call, so a 215 left by the previous case cannot pass for this one.
    Eng().ErrCode = 0;
    EXPECT_EQ(c.call(), c.answer) << c.name;
    EXPECT_EQ(Eng().ErrCode, 215) << c.name;
  }
  Eng().ErrCode = 0;
  Unlock();
  EXPECT_EQ(Eng().ErrCode, 215);
}

TEST_F(LocksTest, LocksHeldByAnotherProgramAreRefusedAtOnceUntilItLetsGo) {
  Write(CallTable(4));
  const std::string path = path_;
  ChildProcess child([path](ChildChannel& ch) {
    if (!UseAfresh(path)) return 1;
    // Each command but the final one gets exactly one answer. The parent waits for it before its
    // own next step, so the order of lock attempts does not depend on timing.
    while (true) {
      std::string cmd = ch.Receive();
      if (cmd == "rlock2") {
        GO(2);
        ch.Send(RLock() ? "ok" : "no");
      } else if (cmd == "alock") {
        ch.Send(ALock() ? "ok" : "no");
      } else if (cmd == "table") {
        ch.Send(LockTableByte() ? "ok" : "no");
      } else if (cmd == "untable") {
        UnlockTableByte();
        ch.Send(Eng().ErrCode == 0 ? "ok" : "no");
      } else if (cmd == "unlock") {
        Unlock();
        ch.Send(Eng().ErrCode == 0 ? "ok" : "no");
      } else {
        return 0;
      }
    }
  });
  ASSERT_TRUE(USE(path_));

  child.Send("rlock2");
  child.Expect("ok");
  ASSERT_TRUE(GO(2));
  EXPECT_FALSE(RLock());
  EXPECT_EQ(Eng().ErrCode, 0);
  // A refusal by another program is no engine error, so ErrCode stays 0; the system's reason, 33,
  // is kept apart in LastLockResult.
  EXPECT_EQ(LastLockResult(), 33);
  EXPECT_FALSE(IsLocked(2));
  ASSERT_TRUE(GO(3));
  EXPECT_TRUE(RLock());  // another record is free
  // Record 3 has to be released first, since an area holding a record lock would refuse its own
  // ALock.
  EXPECT_TRUE(UnlockRec(3));
  EXPECT_TRUE(ALock());  // the append lock is independent of record locks
  child.Send("alock");
  child.Expect("no");  // the child holds a record lock itself
  Unlock();

  child.Send("unlock");
  child.Expect("ok");
  child.Send("alock");
  child.Expect("ok");
  EXPECT_FALSE(ALock());
  // The refused attempt leaves no trace in the area, which is why RLock can succeed next although
  // the child still holds the append lock.
  EXPECT_EQ(CurrentWorkArea()->LockState, kLockNone);
  ASSERT_TRUE(GO(2));
  EXPECT_TRUE(RLock());  // the child's record lock is gone
  Unlock();

  child.Send("table");
  child.Expect("ok");
  // The table byte is a third range of its own, held by the child here and free again after
  // "untable".
  EXPECT_FALSE(LockTableByte());
  child.Send("untable");
  child.Expect("ok");
  EXPECT_TRUE(LockTableByte());
  UnlockTableByte();
  EXPECT_EQ(Eng().ErrCode, 0);

  child.Send("unlock");
  child.Expect("ok");
  EXPECT_TRUE(ALock());
  child.Send("end");
  EXPECT_EQ(child.Wait(), 0);
}

// The table opens on record 1, so that is the record locked and, after the close, probed.
TEST_F(LocksTest, ClosingTheTableReleasesItsLocksForOthers) {
  Open(CallTable(3));
  ASSERT_TRUE(RLock());
  ASSERT_TRUE(CloseArea());
  EXPECT_EQ(ProbeLock(path_, RecordRange(1), kRecLen), 0);
}

TEST_F(LocksTest, UniqueFilenameCreatesDistinctEmptyFilesInTheCurrentDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  const std::string a = UniqueFilename();
  const std::string b = UniqueFilename();
  // The working directory belongs to the whole process, so it is restored before the names are
  // checked; a failed check then cannot leave later tests in the temporary directory.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(Eng().ErrCode, 0);
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  char real[4096];
  // The temporary path may contain symbolic links, while the returned name is expected to hold the
  // resolved directory.
  ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
  EXPECT_EQ(a.substr(0, a.rfind('/')), std::string(real));
  EXPECT_EQ(testing::ReadFileBytes(a), "");
  EXPECT_EQ(testing::ReadFileBytes(b), "");
}

TEST_F(LocksTest, UniqueFilenameFailureIsReported) {
  os::FaultFileSystem fault(os::PosixFs());
  // The first request for a unique file fails with code 5, which must come through in ErrCode
  // along with an empty name.
  fault.Inject(os::FsOp::kCreateUnique, 1, 5);
  Eng().Fs = &fault;
  EXPECT_EQ(UniqueFilename(), "");
  EXPECT_EQ(Eng().ErrCode, 5);
  EXPECT_EQ(Eng().ErrText, "Error requesting unique file name [UniqueFilename]");
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

TEST_F(LocksTest, ExclusiveAndSharedOpensExcludeEachOtherAcrossPrograms) {
  Write(CallTable(2));
  const std::string path = path_;
  ChildProcess other([path](ChildChannel& ch) {
    ResetEngine();
    ShowErrorsOff();
    for (;;) {
      const std::string cmd = ch.Receive();
      if (cmd == "shared" || cmd == "exclusive") {
        // A failed open is answered with its error code as text, so the parent can expect "32"
        // just as it expects "ok".
        ch.Send(USE(path + (cmd == "exclusive" ? " EXCLUSIVE" : ""))
                    ? "ok"
                    : std::to_string(Eng().ErrCode));
      } else if (cmd == "close") {
        ch.Send(CloseArea() ? "ok" : "no");
      } else {
        return 0;
      }
    }
  });
  other.Send("shared");
  other.Expect("ok");
  EXPECT_FALSE(USE(path_ + " EXCLUSIVE"));
  EXPECT_EQ(Eng().ErrCode, 32);
  // A refused open leaves no table in the area, so the next USE starts from an empty one.
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  ASSERT_TRUE(USE(path_)) << Eng().ErrText;  // shared beside shared
  ASSERT_TRUE(CloseArea());
  other.Send("close");
  other.Expect("ok");
  // Possible only now that both the child and this program have closed their shared opens.
  ASSERT_TRUE(USE(path_ + " EXCLUSIVE")) << Eng().ErrText;
  other.Send("shared");
  other.Expect("32");
  ASSERT_TRUE(CloseArea());
  other.Send("exclusive");
  other.Expect("ok");
  EXPECT_FALSE(USE(path_));
  EXPECT_EQ(Eng().ErrCode, 32);
  other.Send("close");
  other.Expect("ok");
  EXPECT_TRUE(USE(path_)) << Eng().ErrText;
  other.Send("end");
  EXPECT_EQ(other.Wait(), 0);
}

}  // namespace
}  // namespace kelvane
