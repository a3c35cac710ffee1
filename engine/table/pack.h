// Removing records: marking the current record deleted (DeleteRec) or live
// again (RecallRec), removing every marked record for good (Pack), and
// deleting files by name or wildcard pattern (EraseFiles).
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/table/work_area.h"

namespace kelvane {

// Writes byte 0 of desc.RecBuf as the deletion byte of record n; FileState
// := 2 unless it is 3. Failure: the seam's code (101 for a short write)
// with "File:  <path> [DeleteRec/RecallRec]".
bool WriteDeletionMark(TableDesc& desc, int32_t n);

// Marks the current record deleted in the file and in the image; nothing
// else of the record or the file changes, the indexes keep its keys.
// ErrCode := 0 first. Unless the table is open exclusively the record must
// be locked (RLock): else 1200 "<path> Record not locked [DeleteRec]".
// Outside the records: 1103 "<path> at EOF [DeleteRec]". A failed write
// leaves the image and buffer as they were.
bool DeleteRec();

// Takes the mark away again (a blank in the file), after counting records
// other programs appended. Errors as DeleteRec with "Record not locked
// [RecallRec]" and "<path> at EOF [RecallRec]".
bool RecallRec();

// Removes every record marked deleted from the current table; true when it
// ran to its end. An empty table answers false and changes nothing. A table
// opened shared is reopened exclusively for the run (its record and append
// locks are released first, since the records are renumbered) and shared
// again afterwards; while another program has it open the reopen is refused
// (32, "Cannot open database exclusively. <path> [Pack]") and no record
// moves.
//
// The table, its memo file and every open index are replaced together in
// one crash-safe step (the design is written down at RunPack in pack.cc):
// after any failure or kill the next open sees either all the old files or
// all the new ones. A failure before the commit point leaves the old files
// and the area as they were (the table stays open exclusively until the
// pack gives it back); a failure after it (a rename that fails twice)
// closes the area, and the next open finishes the pack. A table without
// memo fields and without deleted records gets only its end cut and its
// header rewritten.
//
// Afterwards the pointer is on record 1 (or the empty-table position with
// both end flags set), FileState is 1, the memo file is packed and every
// open index rebuilt. The memo engine's error of a reference outside the
// memo file (1003) is reported with the pack done.
bool Pack();

// The memo half of Pack alone: the memo file is packed and the table's
// references renumbered, in the same crash-safe step; no record is removed
// and the pointer stays on its record.
bool PackMemosOnly();

// Deletes one file, or every file matching a pattern with "?" or "*" (letter
// case ignored; directories and hidden files, whose names begin with ".",
// are not matched). ErrCode := 0 first. Failure: the seam's code with
// "Error erasing <name>" for a single name; 5 "Could not erase <count>
// files like <pattern>" when some matching files could not be deleted. A
// pattern matching nothing is no error.
bool EraseFiles(std::string_view pattern);

}  // namespace kelvane
