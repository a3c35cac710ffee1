// Building an index file from a table: every record is read once in file
// order, (key, record number) pairs are sorted in memory or, above the
// engine's IndexBuildBudget, in sorted runs on a temporary file that are
// then merged, and the B-tree is written bottom-up with full nodes in one
// pass. The finished file is closed; opening it for use is Set_Index_To.
#pragma once

#include <string>
#include <string_view>

#include "engine/index/index_desc.h"

namespace kelvane {

// Builds an index of the current table on a dBASE key expression. `text`
// holds the file name (up to its first blank, or in quotes; "NDX"-style
// extension added when missing) and the option " UNIQUE". ErrCode 0 on success; failures
// carry " [MakeIndex(<...>,<name>)]": 220 no name, 254 no expression, 215
// no table, 300 expression over 100 characters, the compiler's codes, 214
// the index is open, 225 the table cannot be had exclusively, 221 the file
// cannot be created, 254 "Wrong parser return type", 266 key length, 217
// memory, 227 disk space, the I/O codes.
void MakeIndex(std::string_view expression, std::string_view text);
// The same with a KeyMaker function; options " UNIQUE", " SOUNDEX",
// " DESCENDING".
void MakeIndexCB(KeyMakerFn key_maker, std::string_view text);

// The common body. `file` is the full index file name. With `keep_as` the
// index is built into that file, flushed and left there for the caller to
// put in place (a pack); `file` may be open meanwhile.
void CreateIndex(KeyMakerFn key_maker, std::string_view expression, bool soundex, bool descending,
                 bool unique, const std::string& file, const std::string* keep_as = nullptr);

// The index file name of an option text (TakeFileName: up to its first
// blank, or quoted), with an extension added when it has none (letter case
// of the name).
std::string IndexNameOf(std::string_view text);

}  // namespace kelvane
