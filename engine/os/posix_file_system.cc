// POSIX implementation of the OS seam. The only file in the engine that makes
// system calls.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "engine/os/dos_errors.h"
#include "engine/os/file_system.h"

namespace kelvane::os {
namespace {

// Call this before anything else that may set errno, since a clean-up call in between can replace
// the code of the failure.
uint16_t LastError() {
  return DosErrorFromErrno(errno);
}

// Never empty: "a.dbf" gives ".", "/a.dbf" gives "/" and "/data/a.dbf" gives "/data", so opendir
// can take the result as it is.
std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A "." directory is left out so that a bare name stays bare: ResolveCase("A.DBF") can answer
// "a.dbf" rather than "./a.dbf". A directory ending in "/" gets no second slash.
std::string Join(const std::string& dir, const std::string& name) {
  if (dir == ".") return name;
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
  return strcasecmp(a.c_str(), b) == 0;
}

// The path as written when it exists; else the one entry of its directory
// whose name differs only in letter case; else the path as written.
std::string ResolveCase(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;
  // Only the last part is matched. A directory in the wrong letter case makes opendir fail, and
  // the path comes back as written.
  std::string dir = DirectoryOf(path), name = NameOf(path);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return path;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    // The first match in readdir order is taken, and that order is not defined when several
    // entries differ only in case.
    if (SameIgnoringCase(name, e->d_name)) {
      found = Join(dir, e->d_name);
      break;
    }
  }
  ::closedir(d);
  // Handing back the unmatched path lets Create make a new file under that name, and lets Open
  // report the failure from its own call.
  return found.empty() ? path : found;
}

// Never waits: a conflicting lock returns -1 at once with errno set. To fcntl a length of 0 means
// "up to the end of the file, however far it grows", not an empty range.
int OfdLock(int fd, short type, uint64_t offset, uint64_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for OFD locks
  return ::fcntl(fd, F_OFD_SETLK, &fl);
}

// Takes the sharing-mode byte: write lock for exclusive, read lock for shared.
uint16_t TakeShareLock(int fd, bool exclusive) {
  // A write lock needs a descriptor open for writing, so a read-only open can take only the shared
  // form.
  if (OfdLock(fd, exclusive ? F_WRLCK : F_RDLCK, kShareLockOffset, 1) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return kDosSharingViolation;
  return LastError();
}

class PosixFileSystem final : public FileSystem {
 public:
  uint16_t Open(const std::string& path, uint8_t mode, FileHandle* out) override {
    *out = kNoFile;
    // The low bits are the access: 0 reading only, 2 reading and writing.
    const bool read_only = (mode & 0x07) == 0;
    // O_CLOEXEC matters for the locks too: a program started from here would inherit the
    // descriptor and keep its locks alive after this process closed it.
    int fd = ::open(ResolveCase(path).c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) return LastError();
    // 0x42 and 0x40 shared; 0x12 and 0x02 exclusive
    bool exclusive = !read_only && (mode & 0x70) != 0x40;
    // The lock needs a descriptor, so it comes after the open; when it is refused the file is
    // closed again and *out stays kNoFile.
    if (uint16_t rc = TakeShareLock(fd, exclusive)) {
      ::close(fd);
      return rc;
    }
    *out = fd;
    return 0;
  }

  uint16_t Create(const std::string& path, FileHandle* out) override {
    *out = kNoFile;
    // Because of ResolveCase, creating "ORDERS.DBF" reuses an existing "orders.dbf" instead of
    // leaving two files side by side.
    int fd = ::open(ResolveCase(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return LastError();
    // Lock before cutting, so that a table another program has open is never
    // emptied under it.
    if (uint16_t rc = TakeShareLock(fd, true)) {
      ::close(fd);
      return rc;
    }
    if (::ftruncate(fd, 0) != 0) {
      // Taken before the close, which may set errno itself.
      uint16_t rc = LastError();
      ::close(fd);
      return rc;
    }
    *out = fd;
    return 0;
  }

  uint16_t CreateUnique(const std::string& dir, std::string* path, FileHandle* out) override {
    *out = kNoFile;
    std::string tmpl = Join(dir.empty() ? "." : dir, "KVXXXXXX");
    // mkostemp writes the generated characters over the six X, so it needs a writable copy ending
    // in a zero byte.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0) return LastError();
    if (uint16_t rc = TakeShareLock(fd, true)) {
      ::close(fd);
      ::unlink(buf.data());
      return rc;
    }
    *path = buf.data();
    *out = fd;
    return 0;
  }

  // Closing also drops the sharing lock and the range locks. An error is not retried: Linux frees
  // the descriptor anyway, and its number may already belong to another open.
  uint16_t Close(FileHandle h) override { return ::close(h) == 0 ? 0 : LastError(); }

  uint16_t ReadAt(FileHandle h, uint64_t offset, void* buf, size_t n, size_t* done) override {
    *done = 0;
    auto* p = static_cast<char*>(buf);
    // pread may deliver less than asked before the end. Reading 100 bytes at offset 450 of a
    // 500-byte file gets 50, then 0, and ends with *done 50 and code 0.
    while (*done < n) {
      ssize_t r = ::pread(h, p + *done, n - *done, static_cast<off_t>(offset + *done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return errno == EIO ? kDosReadFault : LastError();
      }
      if (r == 0) break;
      *done += static_cast<size_t>(r);
    }
    return 0;
  }

  uint16_t WriteAt(FileHandle h, uint64_t offset, const void* buf, size_t n) override {
    size_t done = 0;
    auto* p = static_cast<const char*>(buf);
    while (done < n) {
      ssize_t r = ::pwrite(h, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return LastError();
      }
      // Without this test a write that makes no progress would loop forever.
      if (r == 0) return kDiskWriteError;
      done += static_cast<size_t>(r);
    }
    return 0;
  }

  uint16_t Size(FileHandle h, uint64_t* size) override {
    struct stat st;
    if (::fstat(h, &st) != 0) return LastError();
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  uint16_t Truncate(FileHandle h, uint64_t size) override {
    return ::ftruncate(h, static_cast<off_t>(size)) == 0 ? 0 : LastError();
  }

  uint16_t Flush(FileHandle h) override { return ::fsync(h) == 0 ? 0 : LastError(); }

  uint16_t SyncDirectory(const std::string& dir) override {
    // Read access is enough to fsync a directory, and O_DIRECTORY refuses a path that is something
    // else.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    const uint16_t rc = ::fsync(fd) == 0 ? 0 : LastError();
    ::close(fd);
    return rc;
  }

  // Ranges must stay below kShareLockOffset, or they would meet the sharing byte. Locking a range
  // this handle already holds changes its kind rather than conflicting.
  uint16_t LockRange(FileHandle h, uint64_t offset, uint64_t length, bool exclusive) override {
    if (OfdLock(h, exclusive ? F_WRLCK : F_RDLCK, offset, length) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return kDosLockViolation;
    return LastError();
  }

  uint16_t UnlockRange(FileHandle h, uint64_t offset, uint64_t length) override {
    return OfdLock(h, F_UNLCK, offset, length) == 0 ? 0 : LastError();
  }

  uint16_t Remove(const std::string& path) override {
    return ::unlink(ResolveCase(path).c_str()) == 0 ? 0 : LastError();
  }

  uint16_t Rename(const std::string& from, const std::string& to) override {
    // Only the source goes through ResolveCase. The target is taken as written, so a rename can
    // change nothing but the letter case.
    return ::rename(ResolveCase(from).c_str(), to.c_str()) == 0 ? 0 : LastError();
  }

  bool Exists(const std::string& path) override {
    struct stat st;
    return ::stat(ResolveCase(path).c_str(), &st) == 0;
  }

  uint16_t FindFiles(const std::string& pattern, std::vector<std::string>* names) override {
    names->clear();
    std::string dir = DirectoryOf(pattern), mask = NameOf(pattern);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return LastError();
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      // Names come in readdir order, unsorted; no match leaves the list empty with code 0.
      if (::fnmatch(mask.c_str(), e->d_name, FNM_CASEFOLD) == 0) names->push_back(e->d_name);
    }
    ::closedir(d);
    return 0;
  }

  uint16_t FreeSpace(const std::string& path, uint64_t* bytes) override {
    struct statvfs sv;
    // f_bavail counts the blocks an ordinary user may still fill, in units of f_frsize: 1000
    // blocks of 4096 give 4096000 bytes.
    if (::statvfs(path.empty() ? "." : path.c_str(), &sv) != 0) return LastError();
    *bytes = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
    return 0;
  }

  uint16_t CurrentDirectory(std::string* dir) override {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return LastError();
    *dir = buf;
    return 0;
  }

  uint32_t Ticks() override {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Multiplying first keeps the fraction of 18.2: 10000 ms give 182 ticks. The count wraps at 32
    // bits, so compare two readings by unsigned subtraction.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms) * 182 / 10000);
  }

  CivilDate Today() override {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm counts years from 1900 and months from 0, so 124, 0, 5 becomes 2024, 1, 5.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
  }

  std::string GetEnv(const std::string& name) override {
    const char* value = std::getenv(name.c_str());
    // getenv answers null for an unset name, which must not reach the std::string constructor.
    return value ? value : "";
  }

  void Sleep(uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

}  // namespace

FileSystem& PosixFs() {
  // Built on the first call and shared by every caller; it has no data members, so all state lives
  // in the handles.
  static PosixFileSystem fs;
  return fs;
}

}  // namespace kelvane::os
