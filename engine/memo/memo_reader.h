// The memo reader: GetMemo reads one memo of the current area's memo file
// into the engine-wide LineCache (memo_state.h), line by line, by the reading
// rule of memo_layout.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane {

// Reads the memo starting at `block` into the LineCache (which must exist)
// and returns true; limit 0 means no limit on the lines, else at most
// `limit` lines are kept. Afterwards LineCount is the number of lines stored
// (1 with slot 1 empty when none) and BlocksLastRead the number of reads.
// Block 0 gives no lines. Lines keep their first 255 characters; lines
// past the 1024th are dropped while reading goes on to the memo's end. A
// memo without its end byte is read to the end of the file and no further;
// the text after its last line end becomes its last line.
// Failure (false): 1003 memo name + " Record # n [GetMemo]" for a block
// outside the file, the seam's code with the memo name for a read failure.
bool GetMemo(int32_t block, int limit);

// The lines of the memo at `block` of the current area (through GetMemo,
// so the LineCache is replaced); an empty list for block 0. False with the
// error set on failure or when the area has no memo file.
bool ReadMemoLines(int32_t block, std::vector<std::string>* lines);

// The value of a memo in an expression: the characters of its lines without
// line breaks, at most `limit` characters (the expression engine passes 255).
// Empty for block 0 and on failure (the error set).
std::string ReadMemoValue(int32_t block, size_t limit);

// The whole memo at `block` of the current area, of any length: its bytes
// from the start of the block up to the first 0x1A (or the end of the
// file), line ends as stored. Empty for block 0. False with the error set
// (1003 for a block outside the file, the seam's code for a read failure,
// MemoCheck's errors).
bool ReadMemoBytes(int32_t block, std::string* text);

}  // namespace kelvane
