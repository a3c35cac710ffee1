/*
 * Reads a file in one go and writes a new one through a buffer, all through the engine's file
 * system. Write collects bytes and Flush puts them at the offset written_, so Open must come first
 * and Close must follow for the last piece to reach the file.
 */
#include "cli/text_file.h"

#include "cli/shell.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"

namespace kelvane::cli {

bool ReadWholeFile(const std::string& path, const std::string& op, std::string* bytes) {
  os::FileSystem& fs = *Eng().Fs;
  os::FileHandle h = os::kNoFile;
  uint16_t rc = fs.Open(path, os::kModeReadShared, &h);
  uint64_t size = 0;
  if (rc == 0) rc = fs.Size(h, &size);
  if (rc == 0) {
    bytes->assign(static_cast<size_t>(size), '\0');
    size_t done = 0;
    rc = fs.ReadAt(h, 0, bytes->data(), bytes->size(), &done);
    // Fewer bytes than Size said may arrive; the text is cut to what was read.
    bytes->resize(done);
  }
  if (h != os::kNoFile) fs.Close(h);
  if (rc != 0) return Fail(rc, "Cannot read " + path + " [" + op + "]");
  return true;
}

// Bytes still pending are not written here.
NewTextFile::~NewTextFile() {
  if (handle_ != os::kNoFile) Eng().Fs->Close(handle_);
}

bool NewTextFile::Open(const std::string& path, const std::string& op) {
  path_ = path;
  op_ = op;
  os::FileSystem& fs = *Eng().Fs;
  if (fs.Exists(path))
    return Fail(kErrInvalidParameter, "File already exists: " + path + " [" + op + "]");
  if (uint16_t rc = fs.Create(path, &handle_)) {
    // Keeps the destructor from closing a file that was not created.
    handle_ = os::kNoFile;
    return Fail(rc, "Cannot create " + path + " [" + op + "]");
  }
  return true;
}

bool NewTextFile::Write(std::string_view bytes) {
  pending_.append(bytes);
  return pending_.size() < kPiece || Flush();
}

bool NewTextFile::Flush() {
  if (pending_.empty()) return true;
  if (uint16_t rc = Eng().Fs->WriteAt(handle_, written_, pending_.data(), pending_.size()))
    return Fail(rc, "Cannot write " + path_ + " [" + op_ + "]");
  // Moves on only after a write that worked; a failed piece stays pending.
  written_ += pending_.size();
  pending_.clear();
  return true;
}

bool NewTextFile::Close() {
  const bool ok = Flush();
  // Closes even when Flush failed, whose error is then the one kept.
  uint16_t rc = Eng().Fs->Close(handle_);
  handle_ = os::kNoFile;
  if (ok && rc != 0) return Fail(rc, "Cannot close " + path_ + " [" + op_ + "]");
  return ok;
}

void NewTextFile::Discard() {
  if (handle_ != os::kNoFile) Eng().Fs->Close(handle_);
  handle_ = os::kNoFile;
  Eng().Fs->Remove(path_);
}

}  // namespace kelvane::cli
