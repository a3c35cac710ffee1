// Searching and walking the indexes of the current work area, and keeping
// their positions in step with the table's record pointer. Unless a slot is
// named, an operation works on the slot the engine works on (normally 1,
// the controlling index). Each public operation catches the engine's
// aborting failures: it returns its failure result with ErrCode set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/index/index_desc.h"

namespace kelvane {

// Record number of the first / last key, 0 when the index is empty (both
// end states set then). 221 "Index not open. [_FindFirstRec]" /
// "[_FindLastRec]" without an index in the slot.
int32_t FindFirstRec();
int32_t FindLastRec();
// The same, but in natural order 1 and the record count.
int32_t FindFirst();
int32_t FindLast();
// Record number of the next / previous key. Past the last key the end
// state is set and the last record number is returned again (mirror at the
// start). In natural order: record number + 1 / - 1 within the table.
int32_t FindNextRec();
int32_t FindPriorRec();

// Seeks the first key that matches a search text (a shorter character text
// matches the keys it begins). Sets FoundFlag; for the controlling index
// moves the table to the record found, or to the end when none is. 215
// without a table, 254 in natural order, 221 without an index in the slot.
void Find(std::string_view text);
bool FoundFlag();

// Puts the controlling index (all 16 slots with `all`) on the entry of the
// table's current record; at the end of file every synced index goes to its
// end. 212 "Key: ... not in index ..." when the record's key is missing.
void SyncIndex(bool all);
// The same for slot 1 after another program changed the index.
void SoftSyncIndex();
// Stores the key of the current record into every open index.
void StoreCurrentKeys();

// End and start states: the table's own in natural order, else slot 1's.
bool IndexEof();
bool IndexBof();
void SetIndexEof(bool on);
void SetIndexBof(bool on);
// Whether slot 1 of the current area holds an index.
bool HasControllingIndex();
// Whether the current area follows its controlling index (one is open and
// natural order is off).
bool FollowsIndex();

// Text of the current position: "Rec:" + record number in natural order,
// else the key of the current record of slot 1 as text.
std::string KeyText();

// Internal steps shared with the update and management code.
void SeekKey(IndexDesc& d, const std::string& key);
int32_t FirstIn(IndexDesc& d, bool last);
int32_t NextIn(IndexDesc& d);
int32_t PriorIn(IndexDesc& d);
void ResetPosition(IndexDesc& d);
void GoToIndexEnd();
// Positions `d` on the entry of (key, record); false when there is none.
bool PositionOn(IndexDesc& d, const std::string& key, int32_t recno);

}  // namespace kelvane
