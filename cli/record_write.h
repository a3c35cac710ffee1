// Writing records from kelvane-db: stored field bytes put into the current
// record and written through the record image, so that every other field
// keeps its bytes exactly.
#pragma once

#include <string>
#include <vector>

namespace kelvane::cli {

struct FieldBytes {
  int field;           // 1-based
  std::string stored;  // the field's bytes as the file holds them
};

// Rewrites the current record with `changes` under its record lock (taken
// and released as cli/lock_wait.h says); false with the error set.
bool RewriteFields(const std::vector<FieldBytes>& changes, const std::string& op);

// Appends `record` (the record's bytes, deletion flag first) as the new last
// record of the current table and makes it current. The caller holds the
// append lock (LockForAppend).
bool AppendRecordBytes(const std::string& record);

}  // namespace kelvane::cli
