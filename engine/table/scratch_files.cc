/*
 * Names scratch files and removes abandoned ones, taking a refused exclusive open as the sign that
 * a file is still in use.
 */
#include "engine/table/scratch_files.h"

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/os/dos_errors.h"

namespace kelvane {

std::string ScratchName(const std::string& path) {
  return NameOnDisk(path) + std::string(kScratchSuffix);
}

bool FileHeldOpen(const std::string& path) {
  os::FileSystem& fs = *Eng().Fs;
  os::FileHandle h = os::kNoFile;
  const uint16_t rc = fs.Open(path, os::kModeExclusive, &h);
  if (rc == 0) fs.Close(h);
  // Only a sharing violation counts as held; any other failure, such as a missing file, gives
  // false.
  return rc == os::kDosSharingViolation;
}

void RemoveLeftoverScratch(const std::string& scratch, const std::string& what) {
  os::FileSystem& fs = *Eng().Fs;
  // A build in progress holds its scratch file exclusively.
  if (!fs.Exists(scratch) || FileHeldOpen(scratch)) return;
  // The notice appears only after a successful removal; a failed one passes silently.
  if (fs.Remove(scratch) == 0) {
    AddNotice("File: " + scratch + ": removed the unfinished " + what +
              " an ended program left behind");
  }
}

}  // namespace kelvane
