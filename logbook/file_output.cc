#include "logbook/file_output.h"

#include "engine/base/errors.h"
#include "engine/os/dos_errors.h"
#include "engine/os/file_system.h"
#include "engine/startup.h"

namespace kelvane::logbook {
namespace {

os::FileSystem& Fs() {
  return EngineFileSystem();
}

}  // namespace

uint16_t WriteFileInPlace(const std::string& path, std::string_view bytes) {
  os::FileHandle h = os::kNoFile;
  if (uint16_t rc = Fs().Create(path, &h)) return rc;
  uint16_t rc = Fs().WriteAt(h, 0, bytes.data(), bytes.size());
  if (rc == 0) rc = Fs().Flush(h);
  uint16_t closed = Fs().Close(h);
  if (rc == 0) rc = closed;
  if (rc != 0) Fs().Remove(path);
  return rc;
}

uint16_t WriteWholeFile(const std::string& path, std::string_view bytes) {
  const std::string scratch = path + ".part";
  uint16_t rc = WriteFileInPlace(scratch, bytes);
  if (rc == 0) rc = Fs().Rename(scratch, path);
  if (rc != 0) Fs().Remove(scratch);
  return rc;
}

uint16_t ReadWholeFile(const std::string& path, std::string* bytes) {
  os::FileHandle h = os::kNoFile;
  if (uint16_t rc = Fs().Open(path, os::kModeReadShared, &h)) return rc;
  uint64_t size = 0;
  uint16_t rc = Fs().Size(h, &size);
  if (rc == 0) {
    bytes->assign(size, '\0');
    size_t done = 0;
    rc = Fs().ReadAt(h, 0, bytes->data(), bytes->size(), &done);
    if (rc == 0 && done != size) rc = os::kDiskReadError;
  }
  Fs().Close(h);
  return rc;
}

uint16_t CopyWholeFile(const std::string& from, const std::string& to) {
  std::string bytes;
  if (uint16_t rc = ReadWholeFile(from, &bytes)) return rc;
  return WriteWholeFile(to, bytes);
}

bool DirectoryWritable(const std::string& dir) {
  std::string path;
  os::FileHandle h = os::kNoFile;
  if (Fs().CreateUnique(dir, &path, &h) != 0) return false;
  Fs().Close(h);
  Fs().Remove(path);
  return true;
}

std::string WriteFailure(const std::string& path, uint16_t code) {
  return "cannot write " + path + ": " + ErrorMessage(code) + " (Error # " + std::to_string(code) +
         ")";
}

}  // namespace kelvane::logbook
