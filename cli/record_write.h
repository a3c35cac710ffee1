// Writing records from kelvane-db: the component layer's field writes
// (components/field_write.h) under the record lock, taken and released as
// cli/lock_wait.h says.
#pragma once

#include <string>
#include <vector>

#include "components/field_write.h"

namespace kelvane::cli {

// Rewrites the current record with `changes` under its record lock; false
// with the error set.
bool RewriteFields(const std::vector<FieldBytes>& changes, const std::string& op);

}  // namespace kelvane::cli
