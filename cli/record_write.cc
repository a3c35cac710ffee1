/*
 * Runs one field write between taking and releasing the record lock; without the lock nothing is
 * written.
 */
#include "cli/record_write.h"

#include "cli/lock_wait.h"

namespace kelvane::cli {

bool RewriteFields(const std::vector<FieldBytes>& changes, const std::string& op) {
  bool locked = false;
  if (!LockRecord(op, &locked)) return false;
  return ThenRelease([&] { return WriteFields(changes); }, [locked] { ReleaseRecord(locked); });
}

}  // namespace kelvane::cli
