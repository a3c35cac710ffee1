// Packing a memo file: the memos that records still refer to are copied, in
// record order and within a record in field order, into a new memo file,
// and the references are renumbered. It is one half of the table's pack:
// the new memo file and the new table replace the old pair in one step
// (engine/table/pack_commit.h), so a reference never names a block of the
// other memo file.
#pragma once

#include <cstdint>

#include "engine/os/file_system.h"

namespace kelvane {

struct FileSwap;

// Writes the packed memo file of the current area under its scratch name
// (PackedMemoName, beside the table) from the references in the first
// `records` records of the table file `table`, and rewrites those
// references there; the table file is the pack's new copy of the table.
// Each reference is copied by itself (a block two fields share is copied
// twice). *swap gets the scratch file and the memo file it is to replace.
// A reference to a block outside the old file becomes 0; its 1003 is
// reported by ReopenPackedMemo, once the files are in place.
//
// Failure (the scratch file removed, the table file's references partly
// rewritten): 1019/215 (MemoCheck), 1012 not enough free disk space,
// "Unable to create temporary file: <temp> [PackMemoFile]", 1005 short
// write, the seam's codes with the memo name.
bool WritePackedMemo(os::FileHandle table, int32_t records, FileSwap* swap);

// After the packed memo file replaced the old one: the area drops the old
// file's descriptor and opens the new file; the current record is read
// again, so buffer and image carry the new references. False with
// "Memo file not found: <path> [PackMemoFile]" when the new file cannot be
// opened (the area then has no memo file), or with the 1003 "<memo> Memo
// block # b Record # r [PackMemo]" of a reference outside the old file.
bool ReopenPackedMemo();

// Packs the memo file of the current table by itself (PackMemosOnly: no
// record is removed), as one crash-safe step with the table. True on
// success; the errors of WritePackedMemo, ReopenPackedMemo and the pack's.
bool PackMemoFile();

}  // namespace kelvane
