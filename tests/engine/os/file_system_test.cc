/*
 * Checks the sharing and locking rules of the Posix file system against a real second process, and
 * then the fault layer that other tests put over it. The child opens the file, reports its result
 * code and waits, so the parent acts while the file is known to be held. The fault tests work on a
 * fresh ten-byte file and trace which bytes reach the disk when a call is cut short or refused.
 */
#include "engine/os/file_system.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/os/dos_errors.h"
#include "engine/os/fault_file_system.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::os {
namespace {

using kelvane::testing::ChildChannel;
using kelvane::testing::ChildProcess;
using kelvane::testing::TempDir;
using kelvane::testing::WriteFileBytes;

// A second program that opens `path` itself with `mode` (and, when asked,
// locks a byte range), reports the result and holds everything until told.
ChildProcess Holder(const std::string& path, uint8_t mode, uint64_t lock_at = 0,
                    uint64_t lock_len = 0, bool exclusive_lock = true) {
  // The child waits for two messages, with or without a lock: the first releases the lock, if
  // there is one, and sends the result of that; the second closes the file. A parent that sends
  // just one leaves the child waiting.
  return ChildProcess([=](ChildChannel& ch) {
    FileSystem& fs = PosixFs();
    FileHandle h;
    uint16_t rc = fs.Open(path, mode, &h);
    if (rc == 0 && lock_len) rc = fs.LockRange(h, lock_at, lock_len, exclusive_lock);
    ch.Send(std::to_string(rc));
    ch.Receive();  // hold until the parent is done
    if (lock_len) ch.Send(std::to_string(fs.UnlockRange(h, lock_at, lock_len)));
    ch.Receive();
    fs.Close(h);
    return 0;
  });
}

TEST(FileSystemTest, SharingModesBetweenTwoProcesses) {
  TempDir dir;
  const std::string path = dir.File("share.dbf");
  WriteFileBytes(path, "data");
  FileSystem& fs = PosixFs();
  // Two shared opens are the one pair here that gets along. Compat mode conflicts with shared in
  // both directions.
  struct Case {
    uint8_t theirs, mine;
    uint16_t want;
  } cases[] = {
      {kModeShared, kModeShared, 0},     {kModeShared, kModeExclusive, 32},
      {kModeExclusive, kModeShared, 32}, {kModeExclusive, kModeExclusive, 32},
      {kModeCompat, kModeShared, 32},    {kModeShared, kModeCompat, 32},
  };
  for (const Case& c : cases) {
    ChildProcess child = Holder(path, c.theirs);
    child.Expect("0");
    FileHandle h = kNoFile;
    EXPECT_EQ(fs.Open(path, c.mine, &h), c.want) << int(c.theirs) << " vs " << int(c.mine);
    // Our own handle must be gone before Create, or the 32 expected there could come from it and
    // not from the child.
    if (h != kNoFile) fs.Close(h);
    // Create must not cut a file another program has open.
    EXPECT_EQ(fs.Create(path, &h), 32);
    child.Send("done");
    child.Send("bye");
    EXPECT_EQ(child.Wait(), 0);
    // Once it is gone the file can be had exclusively.
    ASSERT_EQ(fs.Open(path, c.mine, &h), 0);
    fs.Close(h);
  }
  EXPECT_EQ(kelvane::testing::ReadFileBytes(path), "data");
}

TEST(FileSystemTest, ByteRangeLocksBetweenTwoProcesses) {
  TempDir dir;
  const std::string path = dir.File("lock.dbf");
  WriteFileBytes(path, "data");
  FileSystem& fs = PosixFs();
  const uint64_t far = uint64_t{1} << 31;  // far beyond the data, as record locks are
  ChildProcess child = Holder(path, kModeShared, far + 10, 5);
  child.Expect("0");
  FileHandle h;
  ASSERT_EQ(fs.Open(path, kModeShared, &h), 0);
  // The child holds far+10 to far+14. A request for far+5 with length 6 ends on far+10 and is
  // refused for that one byte, while far with length 10 ends at far+9 and far+15 starts just
  // behind, so both succeed. Asking for a shared lock does not help against an exclusive one.
  struct Case {
    uint64_t at, len;
    bool exclusive;
    uint16_t want;
  } cases[] = {
      {far + 10, 5, true, 33}, {far + 14, 1, false, 33}, {far + 5, 6, true, 33},
      {far, 10, true, 0},      {far + 15, 1, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs.LockRange(h, c.at, c.len, c.exclusive), c.want) << c.at - far;
    if (c.want == 0) {
      EXPECT_EQ(fs.UnlockRange(h, c.at, c.len), 0);
    }
  }
  // A second descriptor in this process conflicts with the first like
  // another program would.
  ASSERT_EQ(fs.LockRange(h, far + 100, 1, true), 0);
  FileHandle h2;
  ASSERT_EQ(fs.Open(path, kModeShared, &h2), 0);
  // Classic POSIX record locks belong to the process and would let h2 through; here the lock
  // belongs to the open file.
  EXPECT_EQ(fs.LockRange(h2, far + 100, 1, true), 33);
  fs.Close(h2);
  EXPECT_EQ(fs.LockRange(h, far + 100, 1, true), 0) << "closing another descriptor keeps the lock";

  child.Send("unlock");
  // Waiting for the answer makes sure the child has unlocked before the parent tries the same
  // range.
  child.Expect("0");
  EXPECT_EQ(fs.LockRange(h, far + 10, 5, true), 0) << "released by the other program";
  child.Send("bye");
  EXPECT_EQ(child.Wait(), 0);
  fs.Close(h);
}

TEST(FileSystemTest, LocksDieWithTheProcess) {
  TempDir dir;
  const std::string path = dir.File("dead.dbf");
  WriteFileBytes(path, "data");
  ChildProcess child = Holder(path, kModeExclusive, 1000, 1);
  child.Expect("0");
  FileHandle h;
  EXPECT_EQ(PosixFs().Open(path, kModeShared, &h), 32);
  // Signal 9 ends the child before it can unlock or close, so what frees the file is the end of
  // the process. Wait comes before the next open, so the child is gone by then.
  child.Kill(9);
  child.Wait();
  ASSERT_EQ(PosixFs().Open(path, kModeExclusive, &h), 0);
  EXPECT_EQ(PosixFs().LockRange(h, 1000, 1, true), 0);
  PosixFs().Close(h);
}

TEST(FileSystemTest, FindsNamesThatDifferOnlyInCase) {
  TempDir dir;
  WriteFileBytes(dir.File("CLUB.DBF"), "x");
  FileHandle h;
  ASSERT_EQ(PosixFs().Open(dir.File("club.dbf"), kModeShared, &h), 0);
  PosixFs().Close(h);
  EXPECT_TRUE(PosixFs().Exists(dir.File("Club.Dbf")));
  // Ignoring case still needs the whole name to match: CLUB.DBF does not answer for clubs.dbf.
  EXPECT_EQ(PosixFs().Open(dir.File("clubs.dbf"), kModeShared, &h), kDosFileNotFound);
}

class FaultFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("f.bin");
    WriteFileBytes(path_, "0123456789");
    ASSERT_EQ(fault_.Open(path_, kModeShared, &h_), 0);
  }
  void TearDown() override { fault_.Close(h_); }
  TempDir dir_;
  std::string path_;
  FaultFileSystem fault_{PosixFs()};
  FileHandle h_ = kNoFile;
};

TEST_F(FaultFileSystemTest, ShortAndFailedReads) {
  char buf[10];
  size_t done = 99;
  // The call number counts from the Inject, not from the start of the test: the fault set below
  // with number 1 hits the third read. A short read returns 0, and the caller learns of it from
  // done.
  fault_.Inject(FsOp::kRead, 2, 0, 4);  // the second read comes back short
  EXPECT_EQ(fault_.ReadAt(h_, 0, buf, 10, &done), 0);
  EXPECT_EQ(done, 10u);
  EXPECT_EQ(fault_.ReadAt(h_, 0, buf, 10, &done), 0);
  EXPECT_EQ(done, 4u);
  fault_.Inject(FsOp::kRead, 1, kDosReadFault, 0, /*repeat=*/true);
  EXPECT_EQ(fault_.ReadAt(h_, 0, buf, 10, &done), kDosReadFault);
  EXPECT_EQ(fault_.ReadAt(h_, 0, buf, 10, &done), kDosReadFault);
  fault_.Clear();
  EXPECT_EQ(fault_.ReadAt(h_, 0, buf, 10, &done), 0);
  // Clear drops the faults but not the counter, and the two failed reads count as well.
  EXPECT_EQ(fault_.Calls(FsOp::kRead), 5);
}

TEST_F(FaultFileSystemTest, FailedWritesAndAFullDisk) {
  // A write is all bytes or an error; what the disk took before it stopped stays.
  fault_.Inject(FsOp::kWrite, 1, kDosWriteFault, 3);
  EXPECT_EQ(fault_.WriteAt(h_, 0, "abcdef", 6), kDosWriteFault);
  fault_.Inject(FsOp::kWrite, 1, 0, 2);
  EXPECT_EQ(fault_.WriteAt(h_, 0, "abXY", 4), kDiskWriteError);
  fault_.Clear();
  // The disk takes four more bytes: ABCD lands at 10 to 13, EF is lost, and the later write of Z
  // gets no room at all.
  fault_.DiskFullAfter(4);
  EXPECT_EQ(fault_.WriteAt(h_, 10, "ABCDEF", 6), kDiskWriteError);
  EXPECT_EQ(fault_.WriteAt(h_, 20, "Z", 1), kDiskWriteError);
  uint64_t free_bytes = 99;
  EXPECT_EQ(fault_.FreeSpace(dir_.path(), &free_bytes), 0);
  EXPECT_EQ(free_bytes, 0u);
  fault_.Clear();
  // "abc" covers 012, the second write puts "ab" over the same place and loses XY, and ABCD
  // follows the ten old bytes.
  EXPECT_EQ(kelvane::testing::ReadFileBytes(path_), "abc3456789ABCD");
}

TEST_F(FaultFileSystemTest, RefusedLocks) {
  fault_.RefuseLocks(true);
  EXPECT_EQ(fault_.LockRange(h_, 100, 1, true), kDosLockViolation);
  fault_.RefuseLocks(false);
  EXPECT_EQ(fault_.LockRange(h_, 100, 1, true), 0);
  // Unlike RefuseLocks, which holds until switched off, this hits the next lock call. The lock on
  // byte 100 is still held and can be released.
  fault_.Inject(FsOp::kLock, 1, kDosLockViolation);
  EXPECT_EQ(fault_.LockRange(h_, 200, 1, true), kDosLockViolation);
  EXPECT_EQ(fault_.UnlockRange(h_, 100, 1), 0);
}

}  // namespace
}  // namespace kelvane::os
