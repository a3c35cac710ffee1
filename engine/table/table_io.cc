#include "engine/table/table_io.h"

#include "engine/base/engine_state.h"
#include "engine/os/dos_errors.h"

namespace kelvane {

uint16_t WriteAllAt(os::FileHandle h, uint64_t at, const void* data, size_t n) {
  size_t done = 0;
  uint16_t rc = Eng().Fs->WriteAt(h, at, data, n, &done);
  if (rc == 0 && done < n) rc = os::kDiskWriteError;
  return rc;
}

}  // namespace kelvane
