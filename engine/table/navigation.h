// Reading records and moving the record pointer of the current work area.
// Movements follow the controlling index when the index engine has one open
// (engine/hooks.h; without it, record order) and pass over hidden records
// (deleted ones while HideDeleted is set, and those failing the filter).
//
// Position states:
//   state        RecordNo           AtEof  AtBof
//   empty table  0                  set    set
//   on a record  1..RecordCount     clear  clear
//   end of file  RecordCount + 1    set    clear   (blank record image)
//   beginning    first visible      clear  set     (SKIP back past the first)
//
// GoTop, GoBottom, SKIP, GO and GotoRecord set ErrCode := 0 first and return
// true when they leave no error. In shared use, GoBottom, SKIP forward, GO
// beyond the known count, RecCount and dEOF first take in records another
// program appended (RefreshCount).
#pragma once

#include <cstdint>

#include "engine/table/work_area.h"

namespace kelvane {

// Reads record n into desc.RecBuf (one read). Failure: 212 "Invalid record
// number = n (path)  [GetDbfRecord]" (nothing changes), the seam's code with
// "File:  <path>  [GetDbfRecord]", 213 for a record cut short by the end of
// the file; RecordNo and the buffer keep their old contents on failure.
bool GetDbfRecord(TableDesc& desc, int32_t n);

// Unless the table is open exclusively: RecordCount := whole records in the
// file, (file size - HeaderLen) / RecLen.
void RefreshCount(WorkArea& area);
void RefreshCount();

// Whether the record in the current area's RecBuf is visible.
bool RecordVisible();

bool GoTop();
bool GoBottom();
// Moves n visible records (n < 0 back); SKIP(0) re-reads the current record.
// 212 "... is past EOF. [SKIP]" forward from end of file, 212 "... is
// empty. [SKIP]" on an empty table.
bool SKIP(int32_t n = 1);
// Moves to record n, visible or not; 212 when n is out of range (then at end
// of file, or the empty-table position).
bool GO(int32_t n);
// Unchecked move for the index engine: no visibility test, no index calls.
bool GotoRecord(int32_t n);

// dEOF: the table is at its end (RecordNo beyond the count, after taking in
// appended records) or the controlling index is. Only a record number past
// the known count asks for the file size: below it, records appended by
// others cannot change the answer. dBOF: the beginning state, the
// controlling index's when one is open. False with 215 when empty.
bool dEOF();
bool dBOF();
// RecordNo, RecordCount (refreshed) and RecLen; 0 with 215 when empty.
int32_t RecNo();
int32_t RecCount();
int32_t RecSize();

}  // namespace kelvane
