// The index semaphore protocol between real processes: the file and its
// counts, nesting, the index lock waiting for readers, the change count,
// and programs killed while they hold a login, a read lock or the index
// lock.
#include "engine/index/semaphore.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "engine/base/errors.h"
#include "engine/startup.h"
#include "engine/table/dbf_file.h"
#include "engine/table/work_areas.h"
#include "tests/engine/index/semaphore_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::testing {
namespace {

// A clock that moves on by `step` ticks at every reading, so the default
// time-out of 1820 ticks runs out in a moment; everything else is POSIX.
class FastClockFs final : public os::FileSystem {
 public:
  explicit FastClockFs(uint32_t step) : step_(step) {}
  uint16_t Open(const std::string& p, uint8_t m, os::FileHandle* o) override {
    return fs().Open(p, m, o);
  }
  uint16_t Create(const std::string& p, os::FileHandle* o) override { return fs().Create(p, o); }
  uint16_t CreateUnique(const std::string& d, std::string* p, os::FileHandle* o) override {
    return fs().CreateUnique(d, p, o);
  }
  uint16_t Close(os::FileHandle h) override { return fs().Close(h); }
  uint16_t ReadAt(os::FileHandle h, uint64_t o, void* b, size_t n, size_t* d) override {
    return fs().ReadAt(h, o, b, n, d);
  }
  uint16_t WriteAt(os::FileHandle h, uint64_t o, const void* b, size_t n) override {
    return fs().WriteAt(h, o, b, n);
  }
  uint16_t Size(os::FileHandle h, uint64_t* s) override { return fs().Size(h, s); }
  uint16_t Truncate(os::FileHandle h, uint64_t s) override { return fs().Truncate(h, s); }
  uint16_t Flush(os::FileHandle h) override { return fs().Flush(h); }
  uint16_t LockRange(os::FileHandle h, uint64_t o, uint64_t l, bool x) override {
    return fs().LockRange(h, o, l, x);
  }
  uint16_t UnlockRange(os::FileHandle h, uint64_t o, uint64_t l) override {
    return fs().UnlockRange(h, o, l);
  }
  uint16_t Remove(const std::string& p) override { return fs().Remove(p); }
  uint16_t Rename(const std::string& f, const std::string& t) override { return fs().Rename(f, t); }
  bool Exists(const std::string& p) override { return fs().Exists(p); }
  uint16_t FindFiles(const std::string& p, std::vector<std::string>* n) override {
    return fs().FindFiles(p, n);
  }
  uint16_t FreeSpace(const std::string& p, uint64_t* b) override { return fs().FreeSpace(p, b); }
  uint16_t CurrentDirectory(std::string* d) override { return fs().CurrentDirectory(d); }
  uint32_t Ticks() override { return now_ += step_; }
  os::CivilDate Today() override { return fs().Today(); }
  std::string GetEnv(const std::string& name) override { return fs().GetEnv(name); }
  void Sleep(uint32_t ms) override { fs().Sleep(ms); }

 private:
  static os::FileSystem& fs() { return os::PosixFs(); }
  uint32_t step_;
  uint32_t now_ = 1000;
};

class SemaphoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    StartEngine();
    ShowErrorsOff();
    table_ = dir_.File("club.dbf");
    sem_ = dir_.File("club.@s@");  // the extension takes the letter case of the name
    std::vector<FieldEntry> defs = {{"CALL", 'C', 8, 0, 0}};
    ASSERT_TRUE(CreateDbf(table_, defs));
    ASSERT_TRUE(USE(table_)) << Eng().ErrText;
  }
  void TearDown() override {
    Eng().Fs = &os::PosixFs();
    ResetEngine();
  }

  // The record of the semaphore file, "" when there is none.
  std::string Record() const {
    std::ifstream f(sem_, std::ios::binary);
    if (!f) return "";
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return s;
  }
  static std::string Rec(int users, int readers, int count) {
    return std::string{char(users), char(readers), char(count & 0xFF), char(count >> 8)};
  }

  ChildProcess Peer(int32_t timeout = 1820) {
    const std::string table = table_;
    return ChildProcess(
        [table, timeout](ChildChannel& ch) { return SemaphorePeer(ch, table, timeout); });
  }

  TempDir dir_;
  std::string table_;
  std::string sem_;
};

TEST_F(SemaphoreTest, NothingHappensForAnExclusiveTableOrWithSharedModeOff) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(CloseArea());
    if (round == 0) {
      ASSERT_TRUE(USE(table_ + " EXCLUSIVE"));
    } else {
      Eng().SharedMode = false;
      ASSERT_TRUE(USE(table_));
    }
    for (int cmd : {kSemLogin, kSemIncRead, kSemLockSemaphore, kSemUnlockSemaphore, kSemDecRead}) {
      HandleSemafore(cmd);
      EXPECT_EQ(Eng().ErrCode, 0);
    }
    EXPECT_FALSE(HasSemaphoreRec(1));
    EXPECT_EQ(Record(), "");
    HandleSemafore(kSemLogout);
  }
}

TEST_F(SemaphoreTest, LoginsCountUsersAndTheLastLogoutDeletesTheFile) {
  HandleSemafore(kSemLogin);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_TRUE(HasSemaphoreRec(1));
  EXPECT_EQ(Record(), Rec(1, 0, 0));
  HandleSemafore(kSemLogin);  // the area is logged in already
  EXPECT_EQ(Record(), Rec(1, 0, 0));

  ChildProcess peer = Peer();
  peer.Expect("ready");
  peer.Send("login");
  peer.Expect("ok");
  EXPECT_EQ(Record(), Rec(2, 0, 0));

  HandleSemafore(kSemLogout);
  EXPECT_FALSE(HasSemaphoreRec(1));
  EXPECT_EQ(Record(), Rec(1, 0, 0));
  peer.Send("logout");
  peer.Expect("ok");
  EXPECT_EQ(Record(), "");  // deleted
  peer.Send("quit");
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(SemaphoreTest, NestedReadLocksTouchTheFileOnlyAtTheFirstTakeAndLastRelease) {
  HandleSemafore(kSemLogin);
  SetReadSemaphoreProc(true);
  EXPECT_EQ(Record(), Rec(1, 1, 0));
  SetReadSemaphoreProc(true);
  EXPECT_EQ(Record(), Rec(1, 1, 0));
  SetReadSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(1, 1, 0));
  SetReadSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(1, 0, 0));
  EXPECT_EQ(Eng().ErrCode, 0);

  SetReadSemaphoreProc(false);
  EXPECT_EQ(Eng().ErrCode, 254);
  EXPECT_EQ(Eng().ErrText, "Non-symmetrical Lock-Unlock [SetReadSemaphoreProc]");
  SetLockSemaphoreProc(false);
  EXPECT_EQ(Eng().ErrText, "Non-symmetrical Lock-Unlock [SetLockSemaphoreProc]");
  EXPECT_EQ(Record(), Rec(1, 0, 0));
  // The unbalanced release left the count at -1: the next take evens it.
  Eng().ErrCode = 0;
  SetReadSemaphoreProc(true);
  SetLockSemaphoreProc(true);
  EXPECT_EQ(Record(), Rec(1, 0, 0));
  // A read lock inside the own index lock changes nothing.
  SetLockSemaphoreProc(true);
  SetLockSemaphoreProc(true);
  EXPECT_EQ(Record(), Rec(1, 1, 1));
  SetReadSemaphoreProc(true);
  SetReadSemaphoreProc(false);
  SetLockSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(1, 1, 1));
  SetLockSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(1, 0, 2));
  EXPECT_EQ(Eng().ErrCode, 0);
}

TEST_F(SemaphoreTest, ReadersStayWithin0And127) {
  HandleSemafore(kSemLogin);
  {
    std::ofstream f(sem_, std::ios::binary | std::ios::in | std::ios::out);
    f << Rec(1, 127, 9);
  }
  SetReadSemaphoreProc(true);
  EXPECT_EQ(Record(), Rec(1, 127, 9));
  {
    std::ofstream f(sem_, std::ios::binary | std::ios::in | std::ios::out);
    f << Rec(1, 0, 9);
  }
  SetReadSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(1, 0, 9));
  EXPECT_EQ(Eng().ErrCode, 0);
}

TEST_F(SemaphoreTest, TheIndexLockWaitsForAReaderAndTimesOutWithTheCureText) {
  HandleSemafore(kSemLogin);
  ChildProcess peer = Peer();
  peer.Expect("ready");
  peer.Send("login");
  peer.Expect("ok");
  peer.Send("incread");
  peer.Expect("ok");
  EXPECT_EQ(Record(), Rec(2, 1, 0));

  FastClockFs fast(5);
  Eng().Fs = &fast;
  SetLockSemaphoreProc(true);
  EXPECT_EQ(Eng().ErrCode, 1202);
  EXPECT_EQ(Eng().ErrText,
            "101 second timeout, cannot read: " + sem_ + "\r\n" +
                "Possible cause: Other user's program has terminated abnormally.\r\n" +
                "Cure: Log all users of this application off the network,\r\n" + "then delete " +
                sem_);
  SetLockSemaphoreProc(false);  // the caller's release after the failure
  Eng().Fs = &os::PosixFs();
  EXPECT_EQ(Record(), Rec(2, 1, 0));

  // Once the reader is gone the lock is had, and other readers wait for it.
  peer.Send("decread");
  peer.Expect("ok");
  Eng().ErrCode = 0;
  SetLockSemaphoreProc(true);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(Record(), Rec(2, 1, 1));
  peer.Send("incread");  // blocked on the semaphore bytes until the release
  SetLockSemaphoreProc(false);
  peer.Expect("ok");
  EXPECT_EQ(Record(), Rec(2, 1, 2));
  peer.Send("quit");
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(SemaphoreTest, ChangesByAnotherProgramAreSeenAndOwnChangesAreNot) {
  HandleSemafore(kSemLogin);
  ChildProcess peer = Peer();
  peer.Expect("ready");
  peer.Send("login");
  peer.Expect("ok");
  peer.Send("lock");
  peer.Expect("ok");
  peer.Send("unlock");
  peer.Expect("ok");
  EXPECT_EQ(Record(), Rec(2, 0, 2));
  EXPECT_FALSE(TakeSemaphoreChange(1));  // nothing read since
  SetReadSemaphoreProc(true);
  SetReadSemaphoreProc(false);
  EXPECT_TRUE(TakeSemaphoreChange(1));
  EXPECT_FALSE(TakeSemaphoreChange(1));
  SetLockSemaphoreProc(true);
  SetLockSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(2, 0, 4));
  EXPECT_FALSE(TakeSemaphoreChange(1));
  peer.Send("quit");
  EXPECT_EQ(peer.Wait(), 0);
}

// A read lock taken inside this program's own index lock is not counted
// while the index lock keeps everybody out; when the index lock is given
// back first, the read goes on counted, and another program's index lock
// waits for it (here until its short time-out) instead of changing the
// index under the reader.
TEST_F(SemaphoreTest, AReadTakenInsideTheIndexLockStillKeepsWritersOutAfterIt) {
  HandleSemafore(kSemLogin);
  ChildProcess peer = Peer(/*timeout=*/2);
  peer.Expect("ready");
  peer.Send("login");
  peer.Expect("ok");
  SetLockSemaphoreProc(true);
  SetReadSemaphoreProc(true);
  EXPECT_EQ(Record(), Rec(2, 1, 1));
  SetLockSemaphoreProc(false);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(Record(), Rec(2, 1, 2)) << "the change is counted, the reader still is";
  uint64_t hold = 0;
  EXPECT_TRUE(SemaphoreHeld(1, &hold));

  peer.Send("lock");
  peer.Expect("err 1202");
  peer.Send("unlock");  // the caller's release after the failure
  peer.Expect("ok");

  SetReadSemaphoreProc(false);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(Record(), Rec(2, 0, 2));
  peer.Send("lock");
  peer.Expect("ok");
  peer.Send("unlock");
  peer.Expect("ok");
  EXPECT_EQ(Record(), Rec(2, 0, 4));
  peer.Send("quit");
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(SemaphoreTest, TheChangeCountWrapsAt65536) {
  HandleSemafore(kSemLogin);
  {
    std::ofstream f(sem_, std::ios::binary | std::ios::in | std::ios::out);
    f << Rec(1, 0, 0xFFFF);
  }
  SetLockSemaphoreProc(true);
  SetLockSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(1, 0, 1)) << "counted at the take (to 0) and at the release";
}

TEST_F(SemaphoreTest, SemaphoreDirAndAreaRange) {
  TempDir other;
  Eng().SemaphoreDir = other.path();
  HandleSemafore(kSemLogin);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_TRUE(std::ifstream(other.File("club.@s@")).good());
  EXPECT_EQ(Record(), "");
  HandleSemafore(kSemLogout);
  EXPECT_FALSE(std::ifstream(other.File("club.@s@")).good());

  // A login that cannot make its file leaves the area logged out.
  Eng().SemaphoreDir = other.File("missing");
  HandleSemafore(kSemLogin);
  EXPECT_EQ(Eng().ErrCode, 2);  // the seam's code for a missing directory
  EXPECT_EQ(Eng().ErrText, "Cannot open/create: " + other.File("missing/club.@s@") + " LOGIN");
  EXPECT_FALSE(HasSemaphoreRec(1));
  Eng().ErrCode = 0;
  SetReadSemaphoreProc(true);
  SetReadSemaphoreProc(false);
  EXPECT_EQ(Eng().ErrCode, 0);

  Eng().CurrentArea = 35;
  HandleSemafore(kSemIncRead);
  EXPECT_EQ(Eng().ErrCode, 254);
  EXPECT_EQ(Eng().ErrText, "Work area [35] out of range. [HandleSemafore]");
}

// Programs killed by SIGKILL while they hold something: the survivors never
// hang, waits end at the time-out, and the first login after everybody left
// starts afresh.
TEST_F(SemaphoreTest, ADeadReadersCountIsDroppedOnlyOnceNoLiveReaderIsLeft) {
  Eng().SemaphoreTimeout = 9;  // half a second
  HandleSemafore(kSemLogin);
  ChildProcess live = Peer();
  live.Expect("ready");
  live.Send("login");
  live.Expect("ok");
  live.Send("incread");
  live.Expect("ok");
  {
    ChildProcess dead = Peer();
    dead.Expect("ready");
    dead.Send("login");
    dead.Expect("ok");
    dead.Send("incread");
    dead.Expect("ok");
    dead.Kill(SIGKILL);
    EXPECT_EQ(dead.Wait(), 128 + SIGKILL);
  }
  EXPECT_EQ(Record(), Rec(3, 2, 0));
  // A live reader is still counted: the index lock waits for it.
  SetLockSemaphoreProc(true);
  EXPECT_EQ(Eng().ErrCode, 1202) << Eng().ErrText;
  SetLockSemaphoreProc(false);
  Eng().ErrCode = 0;
  EXPECT_EQ(Record(), Rec(3, 2, 0));
  // With the live reader done, only the dead count is left: the lock is had.
  live.Send("decread");
  live.Expect("ok");
  EXPECT_EQ(Record(), Rec(3, 1, 0));
  SetLockSemaphoreProc(true);
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(Record(), Rec(3, 1, 1));
  SetLockSemaphoreProc(false);
  EXPECT_EQ(Record(), Rec(3, 0, 2));
  // The live reader reads again as usual.
  live.Send("incread");
  live.Expect("ok");
  EXPECT_EQ(Record(), Rec(3, 1, 2));
  live.Send("decread");
  live.Expect("ok");
  live.Send("quit");
  EXPECT_EQ(live.Wait(), 0);
  HandleSemafore(kSemLogout);
}

TEST_F(SemaphoreTest, AKilledProgramNeverBlocksTheOthersForGood) {
  struct Case {
    const char* what;
    std::vector<std::string> holds;  // commands the victim ran before it died
    bool writer_times_out;           // the survivor's index lock waits for a dead count
  } cases[] = {
      // The counts a dead reader or a dead holder of the index lock leaves
      // behind are known as dead (no live program holds the reader byte),
      // so the survivor, still logged in, locks the index at once.
      {"killed while logged in", {"login"}, false},
      {"killed while reading", {"login", "incread"}, false},
      {"killed while holding the index lock", {"login", "lock"}, false},
  };
  Eng().SemaphoreTimeout = 9;  // half a second
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandleSemafore(kSemLogin);
    ASSERT_EQ(Eng().ErrCode, 0);
    {
      ChildProcess victim = Peer();
      victim.Expect("ready");
      for (const std::string& cmd : c.holds) {
        victim.Send(cmd);
        victim.Expect("ok");
      }
      victim.Kill(SIGKILL);
      EXPECT_EQ(victim.Wait(), 128 + SIGKILL);
    }
    // Reading goes on: a dead writer's semaphore bytes died with it.
    SetReadSemaphoreProc(true);
    EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    SetReadSemaphoreProc(false);
    // Writing waits for the dead reader count until the time-out.
    SetLockSemaphoreProc(true);
    EXPECT_EQ(Eng().ErrCode, c.writer_times_out ? 1202 : 0) << Eng().ErrText;
    SetLockSemaphoreProc(false);
    Eng().ErrCode = 0;
    // The survivor leaves: nobody is logged in, the file goes.
    HandleSemafore(kSemLogout);
    EXPECT_EQ(Record(), "");
    // A fresh start for the next program, even from a left-over file.
    {
      std::ofstream f(sem_, std::ios::binary);
      f << Rec(3, 1, 7);
    }
    HandleSemafore(kSemLogin);
    EXPECT_EQ(Record(), Rec(1, 0, 0));
    SetLockSemaphoreProc(true);
    EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    SetLockSemaphoreProc(false);
    HandleSemafore(kSemLogout);
    EXPECT_EQ(Record(), "");
  }
}

}  // namespace
}  // namespace kelvane::testing
