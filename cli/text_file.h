// Whole text files of the interchange commands (COPY TO, APPEND FROM, COPY
// MEMO, APPEND MEMO), read and written through the engine's file system.
#pragma once

#include <string>
#include <string_view>

#include "engine/os/file_system.h"

namespace kelvane::cli {

// The bytes of the file `path`; false with the error set (the seam's code,
// "Cannot read <path> [<op>]").
bool ReadWholeFile(const std::string& path, const std::string& op, std::string* bytes);

// A new file written from the start in pieces. An existing file is never
// replaced: Open fails with "File already exists".
class NewTextFile {
 public:
  NewTextFile() = default;
  NewTextFile(const NewTextFile&) = delete;
  NewTextFile& operator=(const NewTextFile&) = delete;
  ~NewTextFile();

  // False with the error set.
  bool Open(const std::string& path, const std::string& op);
  // Adds bytes; they reach the file in pieces of kPiece or at Close.
  bool Write(std::string_view bytes);
  // Writes the rest and closes; false with the error set.
  bool Close();
  // Closes and removes the file (after a failure).
  void Discard();

 private:
  static constexpr size_t kPiece = 64 * 1024;
  bool Flush();

  std::string path_, op_, pending_;
  os::FileHandle handle_ = os::kNoFile;
  uint64_t written_ = 0;
};

}  // namespace kelvane::cli
