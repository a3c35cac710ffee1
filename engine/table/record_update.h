// Writing records: the current record image over the current record
// (Replace), as a new last record (Append), and the file-level write under
// both (PutDbfRecord). Replace and Append keep the open indexes of the area
// in step through the index engine's entry points and follow the locking
// rules of shared use (locks.h).
//
// Nothing complete is lost when a write fails: a failed rewrite puts the
// record's old bytes back, and a failed append leaves neither a counted nor
// a partial record behind.
#pragma once

#include <cstdint>

#include "engine/table/work_area.h"

namespace kelvane {

// Writes desc.RecBuf as record n; n beyond RecordCount appends the record as
// RecordCount + 1 (RecordCount and RecordNo become that number). FileState
// := 3 after an append, 2 after a rewrite unless it is 3; the header and the
// end mark follow at commit or close. Failure: the seam's code (101 for a
// short write) with "File:  <path> [Replace/Append/PutDbfRecord]"; a failed
// append restores RecordCount and RecordNo and cuts its partial bytes off.
bool PutDbfRecord(TableDesc& desc, int32_t n);

// Writes the record image over the current record and re-reads it into the
// image in its stored form; the pointer stays. ErrCode := 0 first. Failure:
// 215; 212 "Database "<path>" is empty. [REPLACE]" or "... is at EOF.
// [REPLACE]"; 1200 "Record #<n> in <path> [REPLACE]" in shared use without
// the record lock (nothing written); PutDbfRecord's codes (the record keeps
// its old bytes on disk); the index engine's codes.
bool Replace();

// Writes the record image as a new record after the last one (counting
// records other programs appended meanwhile) and makes it current, both end
// flags cleared. ErrCode := 0 first. Failure: 215; 5 "File must be locked to
// append: <path> [APPEND]" in shared use without the append lock;
// PutDbfRecord's codes; the index engine's codes.
bool Append();

}  // namespace kelvane
