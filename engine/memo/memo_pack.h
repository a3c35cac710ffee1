// Packing a memo file: the memos that records still refer to are copied, in
// record order and within a record in field order, into a new memo file,
// and the references are renumbered. Table packing calls it after the
// records were compacted.
#pragma once

namespace kelvane {

// Rebuilds the current area's memo file. Each reference is copied by itself
// (a block two fields share is copied twice).
//
// Safety: the new file is written completely under a temporary name
// (directory and name of the memo file + ".$$$") and made durable first;
// only then are the references rewritten, and the new file replaces the old
// one by a single atomic rename. A failure before the rename leaves the old
// memo file and every reference as they were (references already rewritten
// are put back) and removes the temporary file. A reference to a block
// outside the old file is reported (1003) and set to 0, and the pack goes on.
// The current record's buffer and image are re-read afterwards, so they
// carry the new references.
//
// Returns true on success. Failure: 1019/215 (MemoCheck), 1012 not enough
// free disk space, "Unable to create temporary file: <temp> [PackMemoFile]",
// 1005 short write, 1003 a reference outside the file, the seam's codes with
// the memo name, "Memo file not found: <path> [PackMemoFile]" when the new
// file cannot be opened (the area then has no memo file).
bool PackMemoFile();

}  // namespace kelvane
