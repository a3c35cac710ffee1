// Whole files written through the engine's OS seam, so that a failing disk
// shows in tests through the fault-injecting file layer. A file is written
// under the scratch name "<path>.part" and renamed over `path` only when
// every byte is written: a failure leaves the old file (if any) as it was
// and no scratch file behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::logbook {

// 0 on success, else the OS seam's error code (DOS numbering).
uint16_t WriteWholeFile(const std::string& path, std::string_view bytes);

// Writes `bytes` as the file `path` itself (made or cut to 0 first) and
// makes it durable; a failure removes what was written. 0 on success.
uint16_t WriteFileInPlace(const std::string& path, std::string_view bytes);

// Reads a whole file, opened for reading only (a picture the user may read
// but not write is read all the same); 0 on success.
uint16_t ReadWholeFile(const std::string& path, std::string* bytes);

// Copies `from` to `to` as WriteWholeFile writes; 0 on success.
uint16_t CopyWholeFile(const std::string& from, const std::string& to);

// True when a new file can be made in `dir` (one is made and removed).
bool DirectoryWritable(const std::string& dir);

// A message for the user about a failed write: "cannot write PATH: REASON".
std::string WriteFailure(const std::string& path, uint16_t code);

}  // namespace kelvane::logbook
