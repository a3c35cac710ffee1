// Keeping indexes current when records are appended or changed: inserting a
// key with node splits (upper half of a full node to a new block, a new
// root when the root splits); removing keys is engine/index/key_delete.h.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/error_codes.h"
#include "engine/index/index_desc.h"
#include "engine/index/key_delete.h"

namespace kelvane {

// After a record was appended and made current: its key goes into every
// open index. A failed insertion takes the keys already inserted out again.
// Errors: 266 for a key of the wrong length, 217, the I/O codes.
void AppendNewKey();

// After the current record was rewritten (every index positioned on its
// entry under the old key, SyncIndex): moves each key that changed. 254
// "Record number n not found in index. <name> [CompareKeys]" when an index
// does not stand on the record.
// A failure part way puts back the keys already moved (254 "Index file
// corrupted" when even that fails), so that the caller can write the old
// record back.
void CompareKeys();

// Before a rewritten record is written (the new bytes in the record
// buffer, every index standing on the old entry): whether every open index
// can take the record's new key. False with the error set when a key
// cannot be built (the key's own errors) or when a UNIQUE index holds the
// new key for another record (kKeyHeldByUniqueIndex). Changes nothing; the
// positions are kept.
bool AcceptNewKeys();

// A REPLACE refused because a UNIQUE index holds the new key for another
// record ("Invalid parameter").
inline constexpr uint16_t kKeyHeldByUniqueIndex = kErrInvalidParameter;

// Inserts (key, recno) into `d`; a UNIQUE index ignores a key it holds.
// True when the index then stands on the new entry (no node split, so the
// path of the descent still holds); otherwise the position is lost. Aborts
// on failure.
bool InsertKey(IndexDesc& d, const std::string& key, uint32_t recno);

}  // namespace kelvane
