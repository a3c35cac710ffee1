// The operating-system seam: every file, lock, directory, clock and environment
// service the engine, the components and the tool use goes through FileSystem.
// Nothing else calls POSIX, reads the clock or the environment.
//
// Every call returns 0 on success or an error code in the DOS numbering of the
// engine's error table (see dos_errors.h); it never throws and never sets the
// engine's error state itself. Callers turn a code into SetError.
//
// Sharing modes. DOS opens a file with a sharing mode; Linux has none, so the
// modes are emulated with an open-file-description lock on one byte far beyond
// any data or record-lock range (kShareLockOffset):
//   exclusive open -> write lock on the byte; fails with 32 while anyone else
//                     has the file open (shared or exclusive);
//   shared open    -> read lock on the byte; fails with 32 while someone holds
//                     the file exclusively.
// Byte-range locks (LockRange) are F_OFD_SETLK locks, so a second descriptor
// of the same file in the same process conflicts like another program, and
// closing one descriptor never drops another's locks. A refused lock is 33.
//
// File names are opened as written; when that file does not exist but one in
// the same directory differs only in letter case, that one is used (DOS files
// arrive upper-case).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::os {

using FileHandle = int;  // descriptor token; kNoFile when none
inline constexpr FileHandle kNoFile = -1;

// DOS sharing-mode bytes as the engine's open calls name them.
inline constexpr uint8_t kModeExclusive = 0x12;  // read/write, deny all
inline constexpr uint8_t kModeShared = 0x42;     // read/write, deny none
inline constexpr uint8_t kModeCompat = 0x02;     // read/write, compatibility (treated as exclusive)
inline constexpr uint8_t kModeReadShared =
    0x40;  // read only, deny none (a file that cannot be written)

// The byte whose lock carries the sharing mode of an open (see above).
inline constexpr uint64_t kShareLockOffset = uint64_t{1} << 62;

// A calendar date (month 1..12, day 1..31).
struct CivilDate {
  int year = 1900, month = 1, day = 1;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading and writing with a DOS sharing mode.
  virtual uint16_t Open(const std::string& path, uint8_t mode, FileHandle* out) = 0;
  // Creates a file (an existing one is cut to 0 bytes) and opens it
  // exclusively. Fails with 32, and leaves the old file untouched, while
  // another program has the file open.
  virtual uint16_t Create(const std::string& path, FileHandle* out) = 0;
  // Creates a new file with a name no other file has in `dir` and opens it
  // exclusively; the full path goes to *path.
  virtual uint16_t CreateUnique(const std::string& dir, std::string* path, FileHandle* out) = 0;
  virtual uint16_t Close(FileHandle h) = 0;

  // Positional read; *done gets the byte count. A short read at the end of
  // the file is not an error (code 0, *done < n); the caller decides.
  virtual uint16_t ReadAt(FileHandle h, uint64_t offset, void* buf, size_t n, size_t* done) = 0;
  // Positional write of all `n` bytes, or an error: a write the disk stops
  // part way (full disk, no progress) is 101, so callers never check counts.
  // Bytes written before the failure may stay in the file.
  virtual uint16_t WriteAt(FileHandle h, uint64_t offset, const void* buf, size_t n) = 0;
  virtual uint16_t Size(FileHandle h, uint64_t* size) = 0;
  virtual uint16_t Truncate(FileHandle h, uint64_t size) = 0;
  // Makes written data and the directory entry durable (fsync).
  virtual uint16_t Flush(FileHandle h) = 0;
  // Makes the names of the directory `dir` durable (fsync of the directory):
  // after a rename or a removal there, the next start sees the new names
  // even when the machine stops. A seam that keeps nothing on disk answers 0.
  virtual uint16_t SyncDirectory(const std::string& dir) {
    (void)dir;
    return 0;
  }

  // Non-blocking byte-range lock, exclusive (write) or shared (read); 33 when
  // another holder refuses it.
  virtual uint16_t LockRange(FileHandle h, uint64_t offset, uint64_t length, bool exclusive) = 0;
  virtual uint16_t UnlockRange(FileHandle h, uint64_t offset, uint64_t length) = 0;

  virtual uint16_t Remove(const std::string& path) = 0;
  // Renames, replacing an existing target atomically.
  virtual uint16_t Rename(const std::string& from, const std::string& to) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // Names (without directory) of the files in the pattern's directory whose
  // names match its last part; "*" and "?" as wildcards, letter case ignored.
  virtual uint16_t FindFiles(const std::string& pattern, std::vector<std::string>* names) = 0;
  virtual uint16_t FreeSpace(const std::string& path, uint64_t* bytes) = 0;
  virtual uint16_t CurrentDirectory(std::string* dir) = 0;

  // Timer ticks at 18.2 per second from a monotonic clock.
  virtual uint32_t Ticks() = 0;
  // Today's date in the local time zone.
  virtual CivilDate Today() = 0;
  // The value of environment variable `name`; empty when it is unset.
  virtual std::string GetEnv(const std::string& name) = 0;
  // Gives the processor away between attempts of a bounded lock retry.
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// The POSIX implementation, the default.
FileSystem& PosixFs();

}  // namespace kelvane::os
