// Opening, closing and ordering the indexes of the current work area (up to
// 16 per area; slot 1 of the order table controls the record order),
// rebuilding them, and reading what an index file holds without opening it.
// Registers the entry points through which the table engine drives the
// index engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/error_codes.h"
#include "engine/index/index_desc.h"

namespace kelvane {

struct FileSwap;

// Closes all indexes of the area, then opens each blank-separated name in
// the next slot from 1 and makes the first controlling. A failed open keeps
// its code, with ErrText " [SetIndexTo]".
void Set_Index_To(std::string_view names);
// Closes the index in `slot` (1..16) and, when `text` is not empty, opens
// the index it names there. Options in the text: " SOUNDEX",
// " DESCENDING", " NOCACHE", " EXPR=" + the key expression in double
// quotes (which must equal the stored one up to blanks and letter case
// outside quotes). 220 for a slot outside 1..16.
void Set_Index_ToCB(KeyMakerFn key_maker, std::string_view text, int slot);
// Opens one existing index into `slot` (2 when the file is missing), then
// Set_Order_To(1); failures with the text " [SetIndexTo]".
void OpenIndexFile(std::string_view name, int slot);

// Closes the index in order slot `slot`; after the area's last one, logs
// out of the index semaphore.
void CloseIndex(int slot);
// Closes every index of the area (errors not shown), natural order off,
// current order 1.
void CloseAllIndexes();
// Whether the current area has any index open.
bool HasOpenIndexes();

// Makes the index opened `order`-th the controlling one; 0: natural order
// (indexes stay open and current, navigation follows record numbers).
// 215 without a table, 220 above 16, 221 for an order not open.
void Set_Order_To(int order);

// The code of a record whose key the controlling index lacks (SyncIndex).
// Met while an index is opened or made controlling, it is reported as a
// stale index (a notice naming REINDEX) and the index stays open.
inline constexpr uint16_t kStaleIndex = kErrBeyondRange;
// Whether the index in `slot` of the current area was found stale.
bool IndexStale(int slot);
// The controlling index's opening number; 0 in natural order or with no
// index open (215 without a table).
int CurrentOrder();

// Closes all indexes, builds the index (MakeIndex) and opens it.
void Index_On(std::string_view expression, std::string_view text);
// Rebuilds every open index with its own options and reopens it in its
// slot; the current order is kept. 215 without a table, 221 with no index.
void Reindex();
// For a pack: builds every open index anew under its scratch name
// (ScratchName) from the table as the area's descriptor shows it, leaving
// the open indexes as they are, and adds each (scratch, index) pair to
// *swaps. False with the build's error set.
bool BuildPackedIndexes(std::vector<FileSwap>* swaps);
// After a pack replaced the index files: every open index is closed and
// opened again in its slot; the current order is kept.
void ReopenIndexes();

struct IndexInfoRec {
  std::string expression;  // anchor bytes 24.. up to the 0 byte
  uint8_t keyLength = 0;
  char type = 0;
  uint8_t unique = 0;
  int32_t recordCount = -1;  // -1 when its complement does not match
  std::string tableName;     // empty when recordCount is -1
};
// Reads block 0 of an index file without opening it for use. False with
// 220 for an empty name, else the I/O code and "Error reading index file:
// \n\r[IndexInfo(<>,name)]".
bool IndexInfo(std::string_view name, IndexInfoRec* info);
int32_t IndexRecordCount(std::string_view name);

// The file name (full path) of the index in order slot `slot`, "" if none.
std::string IndexPathAt(int slot);

// Fills Eng().Hooks.index.
void RegisterIndexEngine();

}  // namespace kelvane
