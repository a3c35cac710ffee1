// The semaphore protocol over the "@S@" file of a table.
//
// The file holds one 4-byte record at offset 0, always read and written
// whole (little-endian):
//   0  users        programs logged in to the table's indexes
//   1  readers      programs holding the read lock (0..127); 1 while one
//                   program holds the index lock
//   2  changeCount  16-bit count of index-lock takes and releases, wrapping
//
// Byte-range locks on the file:
//   bytes 1..4 (kSemBytes)   the semaphore bytes: held for one read-modify-
//                            write of the record, or by the holder of the
//                            index lock until it releases it
//   byte kLiveByte           a shared lock held by every logged-in program
//                            from LOGIN to LOGOUT (see crash recovery)
//   byte kReaderByte         a shared lock held by every program counted in
//                            readers, from INCREAD to DECREAD
//   byte kWriterByte         a shared lock held by a program whose
//                            LOCKSEMAPHORE waits for readers to leave; a
//                            reader that ends a bounded hold of the read
//                            lock stays out while it is held
// and the table byte of the data file (engine/table/locks.h) around LOGIN
// and LOGOUT, taken before the semaphore bytes.
//
// States of one work area while logged in:
//   idle     readCounted and lockHeld clear
//   reading  readCounted set: this program is counted in readers
//   writing  lockHeld set: the semaphore bytes held, readers = 1
//
// Crash recovery. A program that dies leaves its counts in the record
// (users, and readers when it was reading or writing), which would make
// every later index lock wait for readers until its time-out. Its byte-range
// locks, though, die with it. So a LOGIN that can take the live byte
// exclusively knows no other program is logged in and starts the record
// afresh, and the last LOGOUT (nobody else holding the live byte) deletes
// the file whatever the counts say. Likewise a LOCKSEMAPHORE that finds
// readers counted, while it holds the semaphore bytes (so nobody can be
// counted or uncounted meanwhile), and can take the reader byte exclusively
// knows that every counted reader is dead, or was a dead holder of the
// index lock, and starts the count afresh: a crash never keeps the index
// locked for the programs still logged in. Survivors of a crash are never blocked
// without limit: each wait ends at its bound (the time-out for the index
// lock, about 10 seconds of attempts for the semaphore bytes and the table
// byte) with the error its message names.
//
// Writers beside long readers. A reader that holds the read lock across a
// long walk gives it back at the end of every lease (a fraction of a
// second) and, while a writer has announced itself, stays out until the
// writer is in (or a bound has passed): so several readers line up behind
// the writer instead of taking turns that never leave readers at 0.
//
// Waits. Every lock is tried a bounded number of times with a short sleep
// between attempts (1 ms for the first attempts, 10 ms later), never a busy
// loop.
#include "engine/index/semaphore.h"

#include <array>
#include <memory>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/os/dos_errors.h"
#include "engine/table/locks.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

constexpr uint64_t kSemBytesOffset = 1;
constexpr uint64_t kSemBytesLength = 4;
constexpr uint64_t kLiveByte = 64;  // beyond the record and the semaphore bytes
constexpr uint64_t kReaderByte = 65;
constexpr uint64_t kWriterByte = 66;
constexpr int kLockAttempts = 1001;
constexpr int kShortSleeps = 100;  // attempts followed by 1 ms, the rest by 10 ms
constexpr int kMaxSemArea = 34;
constexpr uint32_t kSemRecordSize = 4;
constexpr uint8_t kMaxReaders = 127;

const char* const kCommandNames[] = {"LOGIN",   "LOGOUT",        "INCREAD",
                                     "DECREAD", "LOCKSEMAPHORE", "UNLOCKSEMAPHORE"};

void PauseAfter(int attempt) {
  Eng().Fs->Sleep(attempt < kShortSleeps ? 1 : 10);
}

struct SemaphoreRec {
  SemaphoreRec() = default;
  SemaphoreRec(const SemaphoreRec&) = delete;
  SemaphoreRec& operator=(const SemaphoreRec&) = delete;
  ~SemaphoreRec() {
    if (file != os::kNoFile && fs) fs->Close(file);
  }

  os::FileSystem* fs = nullptr;
  os::FileHandle file = os::kNoFile;
  uint8_t users = 0;
  uint8_t readers = 0;
  uint16_t changeCount = 0;
  uint16_t lastSeenCount = 0;
  bool lockHeld = false;
  bool readCounted = false;
  int16_t readNesting = 0;
  int16_t lockNesting = 0;
  uint64_t hold = 0;  // number of the present (or last) hold of a lock
};

struct SemaphoreState final : SubsystemState {
  std::array<std::unique_ptr<SemaphoreRec>, kMaxSemArea + 1> recs;  // 1..34
  std::array<int16_t, kMaxAreas + 1> readLockCount{};
  std::array<int16_t, kMaxAreas + 1> indexLockCount{};
  uint64_t holds = 0;  // locks taken so far, for SemaphoreRec::hold
};

SemaphoreState& State() {
  EngineState& e = Eng();
  // Only this file fills the slot, always with a SemaphoreState.
  auto* s = static_cast<SemaphoreState*>(e.SemaphoreEngine.get());
  if (!s) {
    e.SemaphoreEngine = std::make_unique<SemaphoreState>();
    s = static_cast<SemaphoreState*>(e.SemaphoreEngine.get());
  }
  return *s;
}

// Failures of the protocol: the error is set (halting when ShowErrors is
// set) and the command ends; the index engine unwinds on ErrCode.
void Abort(uint16_t code, const std::string& text) {
  SetError(code, text);
}

// A writer's announcement that it waits for the readers to leave: the
// writer byte held shared from the first round that finds readers until
// LOCKSEMAPHORE ends, whichever way.
class WriterWaiting {
 public:
  WriterWaiting(os::FileSystem& fs, os::FileHandle file) : fs_(fs), file_(file) {}
  WriterWaiting(const WriterWaiting&) = delete;
  WriterWaiting& operator=(const WriterWaiting&) = delete;
  ~WriterWaiting() {
    if (raised_) fs_.UnlockRange(file_, kWriterByte, 1);
  }
  // Refused only for the moment a reader looks (it takes the byte
  // exclusively to see whether anybody holds it): tried again each round.
  void Raise() {
    if (!raised_) raised_ = fs_.LockRange(file_, kWriterByte, 1, false) == 0;
  }

 private:
  os::FileSystem& fs_;
  os::FileHandle file_;
  bool raised_ = false;
};

// Whether a writer of another program has announced that it waits.
bool AWriterWaits(os::FileSystem& fs, os::FileHandle file) {
  if (fs.LockRange(file, kWriterByte, 1, true) != 0) return true;
  fs.UnlockRange(file, kWriterByte, 1);
  return false;
}

// One command run on one area's record.
class Command {
 public:
  Command(int cmd, SemaphoreRec* rec) : cmd_(cmd), rec_(rec), fs_(*Eng().Fs) {}

  static std::string SemaphoreFileName() {
    std::string path = DbfName();
    const std::string& dir = Eng().SemaphoreDir;
    if (!dir.empty()) {
      path = dir + (dir.back() == '/' ? "" : "/") + FileNameOnly(path);
    }
    return ForceExtension(path, "@S@");
  }

  void Login(SemaphoreState& st, int area);
  void Logout(SemaphoreState& st, int area);
  void IncDecRead();
  void LockSemaphore();
  void UnlockSemaphore();

 private:
  const char* cmd() const { return kCommandNames[cmd_]; }
  // The file's name is built when first needed: the counting and locking
  // commands work on the open file and name it only in a failure.
  const std::string& name() const {
    if (name_.empty()) name_ = SemaphoreFileName();
    return name_;
  }

  bool LockSemaphoreBytes();
  bool OnlyDeadReaders();
  void UnlockSemaphoreBytes();
  bool TakeTableByte();
  uint16_t ReadRecord();
  uint16_t WriteRecord();
  bool RunOut(uint32_t since) const;
  void TimeoutFailure();

  int cmd_;
  mutable std::string name_;
  SemaphoreRec* rec_;
  os::FileSystem& fs_;
  uint16_t last_lock_code_ = 0;
};

bool Command::LockSemaphoreBytes() {
  uint16_t rc = 0;
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (attempt > 0) PauseAfter(attempt);
    rc = fs_.LockRange(rec_->file, kSemBytesOffset, kSemBytesLength, true);
    if (rc == 0) {
      rec_->lockHeld = true;
      return true;
    }
    last_lock_code_ = rc;
  }
  Abort(kErrSemaphore, "10 second timeout: Cannot lock index semaphore file: " + name() + " " +
                           cmd() + "\r\nPossible cause: Network lock limit exceeded\r\n" +
                           " Lock result code: " + std::to_string(rc));
  return false;
}

// With the semaphore bytes held: no live program holds the reader byte, so
// the readers counted are left over from programs that died.
bool Command::OnlyDeadReaders() {
  if (fs_.LockRange(rec_->file, kReaderByte, 1, true) != 0) return false;
  fs_.UnlockRange(rec_->file, kReaderByte, 1);
  return true;
}

void Command::UnlockSemaphoreBytes() {
  if (!rec_->lockHeld) return;
  rec_->lockHeld = false;
  uint16_t rc = fs_.UnlockRange(rec_->file, kSemBytesOffset, kSemBytesLength);
  if (rc != 0) {
    Abort(rc, "Cannot unlock index semaphore file: " + name() + " " + cmd() +
                  " Reason code: " + std::to_string(last_lock_code_ ? last_lock_code_ : rc));
  }
}

bool Command::TakeTableByte() {
  bool locked = false;
  {
    ErrorsHidden hidden;
    for (int attempt = 0; attempt < kLockAttempts && !locked; ++attempt) {
      if (attempt > 0) PauseAfter(attempt);
      locked = LockTableByte();
    }
  }
  if (!locked) {
    Abort(kErrSemaphore,
          "Cannot lock database for: " + name() + " Action=" + cmd() + " [Database Semaphore]");
  }
  return locked;
}

uint16_t Command::ReadRecord() {
  uint8_t b[kSemRecordSize] = {};
  size_t done = 0;
  uint16_t rc = fs_.ReadAt(rec_->file, 0, b, sizeof b, &done);
  if (rc != 0) return rc;
  if (done < sizeof b) return os::kDiskReadError;
  rec_->users = b[0];
  rec_->readers = b[1];
  rec_->changeCount = static_cast<uint16_t>(b[2] | b[3] << 8);
  return 0;
}

uint16_t Command::WriteRecord() {
  const uint8_t b[kSemRecordSize] = {rec_->users, rec_->readers,
                                     static_cast<uint8_t>(rec_->changeCount),
                                     static_cast<uint8_t>(rec_->changeCount >> 8)};
  return fs_.WriteAt(rec_->file, 0, b, sizeof b);
}

bool Command::RunOut(uint32_t since) const {
  const int32_t limit = Eng().SemaphoreTimeout;
  if (limit <= 0) return false;
  const int32_t waited = static_cast<int32_t>(fs_.Ticks() - since);
  return waited > limit;  // a negative difference never counts as run out
}

void Command::TimeoutFailure() {
  Abort(kErrSemaphore, std::to_string(Eng().SemaphoreTimeout / 18) +
                           " second timeout, cannot read: " + name() + "\r\n" +
                           "Possible cause: Other user's program has terminated abnormally." +
                           "\r\n" + "Cure: Log all users of this application off the network," +
                           "\r\n" + "then delete " + name());
}

void Command::IncDecRead() {
  const bool inc = cmd_ == kSemIncRead;
  if (inc) {
    if (++rec_->readNesting > 1) return;
  } else {
    if (--rec_->readNesting < 0) {
      Abort(kErrInternal, "Unbalanced IncRead/DecRead for semaphore file: " + name() + " " + cmd());
      return;
    }
    if (rec_->readNesting != 0) return;
  }
  // Reading inside this program's own index lock: nobody else reads or
  // writes meanwhile, and UNLOCKSEMAPHORE counts a read still held then.
  if (rec_->lockHeld) return;
  if (inc == rec_->readCounted) return;
  if (!LockSemaphoreBytes()) return;
  rec_->readCounted = inc;
  if (inc) rec_->hold = ++State().holds;
  // Taken and given back under the semaphore bytes, so a writer testing it
  // sees exactly the live programs counted in readers.
  if (inc) {
    fs_.LockRange(rec_->file, kReaderByte, 1, false);
  } else {
    fs_.UnlockRange(rec_->file, kReaderByte, 1);
  }
  if (uint16_t rc = ReadRecord()) {
    UnlockSemaphoreBytes();
    Abort(rc, "Cannot read: " + name() + " " + cmd());
    return;
  }
  if (inc) {
    if (rec_->readers < kMaxReaders) ++rec_->readers;
  } else {
    if (rec_->readers > 0) --rec_->readers;
  }
  if (uint16_t rc = WriteRecord()) {
    UnlockSemaphoreBytes();
    Abort(rc, "Cannot write to: " + name() + " " + cmd());
    return;
  }
  UnlockSemaphoreBytes();
}

void Command::LockSemaphore() {
  if (++rec_->lockNesting > 1) return;
  if (rec_->lockHeld) return;
  const uint32_t start = fs_.Ticks();
  int round = 0;
  WriterWaiting waiting(fs_, rec_->file);
  for (;;) {
    const uint32_t t = fs_.Ticks();
    // A read refused while another program holds the semaphore bytes is
    // tried again until the time-out.
    for (int tries = 0;; ++tries) {
      if (RunOut(t)) {
        TimeoutFailure();
        return;
      }
      const uint16_t rc = ReadRecord();
      if (rc == 0) break;
      if (tries + 1 >= kLockAttempts) {
        Abort(rc, "Cannot read: " + name() + " " + cmd());
        return;
      }
      PauseAfter(tries);
    }
    if (!LockSemaphoreBytes()) return;
    if (uint16_t rc = ReadRecord()) {
      UnlockSemaphoreBytes();
      Abort(rc, "Cannot read: " + name() + " " + cmd());
      return;
    }
    if (rec_->readers != 0 && !rec_->readCounted && OnlyDeadReaders()) rec_->readers = 0;
    if (rec_->readers == 0 || RunOut(start)) break;
    waiting.Raise();
    UnlockSemaphoreBytes();
    PauseAfter(round++);  // readers still at work: wait a moment
  }
  if (RunOut(start)) {
    UnlockSemaphoreBytes();
    TimeoutFailure();
    return;
  }
  rec_->readers = 1;
  rec_->hold = ++State().holds;
  // The change is counted as the lock is taken, and again at its release:
  // a holder killed part way through its writes has still told every other
  // program to read the anchors again. Changes of others not yet taken up
  // here stay to be seen.
  const bool others_unseen = rec_->changeCount != rec_->lastSeenCount;
  rec_->changeCount = static_cast<uint16_t>(rec_->changeCount + 1);
  if (!others_unseen) rec_->lastSeenCount = rec_->changeCount;
  if (uint16_t rc = WriteRecord()) {
    UnlockSemaphoreBytes();
    Abort(rc, "Cannot write to: " + name() + " " + cmd());
  }
  // Returns with the semaphore bytes held: other programs can neither read
  // nor write the index until UNLOCKSEMAPHORE.
}

void Command::UnlockSemaphore() {
  if (--rec_->lockNesting < 0) {
    UnlockSemaphoreBytes();
    Abort(kErrInternal, "Unbalanced Lock/Unlock for semaphore file: " + name() + " " + cmd());
    return;
  }
  if (rec_->lockNesting != 0 || !rec_->lockHeld) return;
  if (uint16_t rc = ReadRecord()) {
    Abort(rc, "Cannot read: " + name() + " " + cmd());
    return;
  }
  rec_->changeCount = static_cast<uint16_t>(rec_->changeCount + 1);
  // A read lock taken inside the index lock (not counted: the index lock
  // kept every other program out) and still held now goes on as a counted
  // read: this program stays the one reader, switched over under the
  // semaphore bytes, so no writer gets in while it still reads.
  const bool still_reading = rec_->readNesting > 0 && !rec_->readCounted;
  rec_->readers = still_reading ? 1 : 0;
  if (still_reading) {
    rec_->readCounted = true;
    fs_.LockRange(rec_->file, kReaderByte, 1, false);
  }
  if (uint16_t rc = WriteRecord()) {
    Abort(rc, "Cannot write to: " + name() + " " + cmd());
    return;
  }
  UnlockSemaphoreBytes();
  rec_->lastSeenCount = rec_->changeCount;  // this program's own change
}

void Command::Login(SemaphoreState& st, int area) {
  if (st.recs[area]) return;
  try {
    st.recs[area] = std::make_unique<SemaphoreRec>();
  } catch (const std::bad_alloc&) {
    Abort(kErrNoMemory, "Memory needed=" + std::to_string(141) + " [Set_Index_To]");
    return;
  }
  rec_ = st.recs[area].get();
  rec_->fs = &fs_;
  if (!TakeTableByte()) return;
  uint16_t rc = fs_.Open(name(), os::kModeShared, &rec_->file);
  if (rc == os::kDosFileNotFound) {
    // No file yet: create it with a zero record, then open it shared.
    os::FileHandle h = os::kNoFile;
    rc = fs_.Create(name(), &h);
    if (rc == 0) {
      const uint8_t zero[kSemRecordSize] = {};
      rc = fs_.WriteAt(h, 0, zero, sizeof zero);
      fs_.Close(h);
      if (rc != 0) {
        fs_.Remove(name());
        UnlockTableByte();
        Abort(rc, "Cannot write to: " + name() + " Action=" + cmd() + " [Database Semaphore]");
        return;
      }
      rc = fs_.Open(name(), os::kModeShared, &rec_->file);
      if (rc != 0) {
        rec_->file = os::kNoFile;
        UnlockTableByte();
        Abort(rc, "Cannot open: " + name() + " Action=" + cmd() + " [Database Semaphore]");
        return;
      }
    } else if (rc == os::kDosSharingViolation) {
      // Created meanwhile by a program that has it open: join it.
      rc = fs_.Open(name(), os::kModeShared, &rec_->file);
    } else {
      rec_->file = os::kNoFile;
      UnlockTableByte();
      Abort(rc, "Cannot open/create: " + name() + " " + cmd());
      return;
    }
  }
  if (rc != 0) {
    rec_->file = os::kNoFile;
    UnlockTableByte();
    Abort(rc, "Cannot open: " + name() + " " + cmd());
    return;
  }
  if (!LockSemaphoreBytes()) {
    UnlockTableByte();
    return;
  }
  // Nobody else logged in: whatever counts the file holds were left by
  // programs that ended without logging out.
  const bool alone = fs_.LockRange(rec_->file, kLiveByte, 1, true) == 0;
  if (alone) {
    rec_->users = rec_->readers = 0;
    rec_->changeCount = 0;
  } else if ((rc = ReadRecord()) != 0) {
    UnlockSemaphoreBytes();
    UnlockTableByte();
    Abort(rc, "Cannot read: " + name() + " " + cmd());
    return;
  }
  // The live byte is held shared for as long as this area is logged in.
  fs_.LockRange(rec_->file, kLiveByte, 1, false);
  if (rec_->users < 255) ++rec_->users;
  if ((rc = WriteRecord()) != 0) {
    UnlockSemaphoreBytes();
    UnlockTableByte();
    Abort(rc, "Cannot write to: " + name() + " " + cmd());
    return;
  }
  UnlockSemaphoreBytes();
  rec_->lastSeenCount = rec_->changeCount;
  UnlockTableByte();
  Eng().ErrCode = 0;
}

void Command::Logout(SemaphoreState& st, int area) {
  if (!TakeTableByte()) return;
  if (!LockSemaphoreBytes()) {
    UnlockTableByte();
    return;
  }
  if (ReadRecord() == 0) {
    if (rec_->readCounted && rec_->readers > 0) --rec_->readers;
    if (rec_->readCounted) fs_.UnlockRange(rec_->file, kReaderByte, 1);
    if (rec_->lockHeld && rec_->lockNesting > 0 && rec_->readers > 0) --rec_->readers;
    if (rec_->users > 0) --rec_->users;
    WriteRecord();
  }
  UnlockSemaphoreBytes();
  // The file goes when no other program is logged in, whatever the counts
  // left behind by programs that died say.
  fs_.UnlockRange(rec_->file, kLiveByte, 1);
  const bool alone = fs_.LockRange(rec_->file, kLiveByte, 1, true) == 0;
  fs_.Close(rec_->file);
  rec_->file = os::kNoFile;
  if (alone) fs_.Remove(name());
  st.recs[area].reset();
  st.readLockCount[area] = 0;
  st.indexLockCount[area] = 0;
  UnlockTableByte();
}

}  // namespace

void HandleSemafore(int command) {
  EngineState& e = Eng();
  const int area = e.CurrentArea;
  if (area > kMaxSemArea) {
    Abort(kErrInternal, "Work area [" + std::to_string(area) + "] out of range. [HandleSemafore]");
    return;
  }
  if (IsExclusive() || !e.SharedMode) return;
  // A table open for reading only sits on read-only media: no semaphore
  // file can be made beside it, and no program writes it.
  if (CurrentWorkArea()->Dbf.ReadOnlyCause != 0) return;
  if (command < kSemLogin || command > kSemUnlockSemaphore) return;
  SemaphoreState& st = State();
  SemaphoreRec* rec = st.recs[area].get();
  if (!rec && command != kSemLogin) return;
  Command c(command, rec);
  switch (command) {
    case kSemLogin:
      c.Login(st, area);
      // A failed LOGIN leaves the area logged out (its file closed), so the
      // area's later commands return at once instead of waiting on a file
      // that is not open.
      if (e.ErrCode != 0) st.recs[area].reset();
      break;
    case kSemLogout:
      c.Logout(st, area);
      break;
    case kSemIncRead:
    case kSemDecRead:
      c.IncDecRead();
      break;
    case kSemLockSemaphore:
      c.LockSemaphore();
      break;
    case kSemUnlockSemaphore:
      c.UnlockSemaphore();
      break;
  }
}

namespace {

void Wrapper(bool on, std::array<int16_t, kMaxAreas + 1>& counts, int take, int release,
             const char* name) {
  const int area = Eng().CurrentArea;
  if (area < 1 || area > kMaxAreas) {
    HandleSemafore(take);  // reports the area out of range
    return;
  }
  int16_t& n = counts[area];
  if (on) {
    if (n == 0) HandleSemafore(take);
    ++n;
  } else {
    --n;
    if (n < 0) {
      SetError(kErrInternal, std::string("Non-symmetrical Lock-Unlock [") + name + "]");
    } else if (n == 0) {
      HandleSemafore(release);
    }
  }
}

}  // namespace

void SetReadSemaphoreProc(bool on) {
  Wrapper(on, State().readLockCount, kSemIncRead, kSemDecRead, "SetReadSemaphoreProc");
}

void SetLockSemaphoreProc(bool on) {
  Wrapper(on, State().indexLockCount, kSemLockSemaphore, kSemUnlockSemaphore,
          "SetLockSemaphoreProc");
}

void StayOutForWriters() {
  const int area = Eng().CurrentArea;
  if (!HasSemaphoreRec(area)) return;
  const SemaphoreRec& r = *State().recs[area];
  if (r.readCounted || r.lockHeld) return;
  os::FileSystem& fs = *Eng().Fs;
  for (uint32_t waited = 0; waited < kStayOutMaxMs && AWriterWaits(fs, r.file); ++waited) {
    fs.Sleep(1);
  }
}

bool HasSemaphoreRec(int area) {
  if (area < 1 || area > kMaxSemArea) return false;
  auto* s = static_cast<SemaphoreState*>(Eng().SemaphoreEngine.get());
  return s && s->recs[area] != nullptr;
}

bool SemaphoreHeld(int area, uint64_t* hold) {
  if (!HasSemaphoreRec(area)) return false;
  const SemaphoreRec& r = *State().recs[area];
  if (!r.readCounted && !(r.lockHeld && r.lockNesting > 0)) return false;
  *hold = r.hold;
  return true;
}

bool TakeSemaphoreChange(int area) {
  if (!HasSemaphoreRec(area)) return false;
  SemaphoreRec& r = *State().recs[area];
  if (r.changeCount == r.lastSeenCount) return false;
  r.lastSeenCount = r.changeCount;
  return true;
}

}  // namespace kelvane
