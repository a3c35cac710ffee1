// Work areas and the table lifecycle: 35 numbered slots, one current
// (CurrentArea); slots 1..33 are the callers', 34 and 35 the engine's own.
// USE opens a table into the current slot from a command text, CloseArea
// and CloseAll empty slots.
//
// USE text: a file name first (with or without directory and extension),
// then in any order and any letter case the word EXCLUSIVE and the word
// ALIAS followed by a name of up to 10 characters; anything else after the
// file name is ignored. The file name keeps its letter case (the seam finds
// a file that differs only in case); the alias is up-cased.
//
// Sharing: a shared open (DefaultOpenMode 0x42) fails with 32 "File sharing
// violation" while another program holds the file exclusively, and an
// EXCLUSIVE open fails with 32 while anyone else has it open. With
// SharedMode off every open is exclusive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/code_page.h"
#include "engine/table/work_area.h"

namespace kelvane {

// ErrCode := 0. n in 1..33 becomes current (open or empty); n = 0 selects
// the lowest empty slot of 1..33. Failure (CurrentArea unchanged): 220
// "No free workarea available [Select(0)]" or
// "Invalid workarea selected = [Select(n)]".
bool Select(int n);
// The current slot number.
int Area();

// Opens a table into the current area (closing what was there first).
// buffer/size name the caller's record image block; nullptr/0 make the
// engine allocate one. An empty text only closes the area. On success the
// area is positioned on its first visible record (or at the empty-table
// position) and true is returned. Every failure leaves the area empty and no
// file open: 1101 linked list/virtual file, 220 buffer without size (or
// size without buffer) and alias clash, 214 file open in another area, 266
// image size mismatch, 217 no memory, OpenDbf's codes, the memo engine's.
bool USE(std::string_view text, uint8_t* buffer = nullptr, uint16_t size = 0);

// Closes the current area's table (indexes, locks, memo file, filter,
// header written back); nothing happens when it is empty. False with the
// error of the failing close step.
bool CloseArea();
// ErrCode := 0; closes areas 1..33; CurrentArea := 1.
bool CloseAll();
// Closes slot n whatever is current (used for 34 and 35 at shutdown).
bool CloseAreaAt(int n);

// The current area's alias, or "" when empty.
std::string AreaAlias();
// The current area's path, or "" when empty.
std::string DbfName();
// True when the current area is empty or its table is open exclusively.
bool IsExclusive();

// Reopens the current area's file exclusively (true) or shared (false).
// Returns 0 on success or the seam's code (32 while another program has the
// file open); 5 when the table was opened exclusively by USE. Header changes
// are committed first. On failure the file is reopened in its previous mode
// (if another program took the file in between, the area keeps no file and
// its reads fail with 6 until it is closed).
uint16_t ReopenDbf(bool exclusive);

}  // namespace kelvane
