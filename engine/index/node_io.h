// Moving blocks between an index file and memory: the anchor (block 0) and
// the nodes, decoded into Node. Every node read is checked against the
// anchor (node number inside the file, key count within the maximum, inner
// entries naming real children), so a damaged file ends the operation with
// 222 instead of reading outside a node.
#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_desc.h"

namespace kelvane {

// The descriptor's file name, used in messages.
std::string IndexFileName(const IndexDesc& d);

// Checks the 24 header bytes of an anchor for what would be unsafe to
// follow: a key length outside 1..100, an entry that cannot hold its key or
// does not fit a node, a maximum of keys per node outside 1 up to what fits
// (other programs choose fewer than Kelvane's 504 div entry size), a root
// or next free block outside the file. Byte 9 (the key type letter) is not
// looked at: the key type is that of the compiled key expression. Empty when
// sound, else a description of the fault.
std::string AnchorFault(const uint8_t* header);

// Checks a key type (of the compiled key expression) against the anchor's
// key length: C, D, N or F, and 8 bytes for D, N and F keys. Empty when
// sound, else a description of the fault.
std::string KeyTypeFault(char key_type, int key_len);

// Re-reads bytes 0..23 of block 0 into the descriptor. Failure: the I/O
// code with "Error reading index file:  <name> [ReadAnchor]" (aborting);
// 222 when the bytes read are not a sound anchor.
void ReadAnchor(IndexDesc& d);

// Builds block 0 (header, expression, record count and its complement,
// table name) and writes it; clears anchorModified. Failure (aborting): the
// I/O code, "Error writing index file:  <name> [WriteAnchorNode]".
void WriteAnchorNode(IndexDesc& d, const WorkArea& area);
// The 512 bytes WriteAnchorNode writes.
void BuildAnchorBlock(const IndexDesc& d, int32_t record_count, const std::string& table_path,
                      uint8_t* block);

// Reads and decodes node `node` (aborting failures): 254 "Invalid Node
// Number (0) ..." for node 0, 222 for a node beyond the file, a short read,
// a count above the maximum or a child number outside the file.
Node ReadNode(IndexDesc& d, uint32_t node);
// Gives the path up from `level` on; its nodes' storage serves later reads.
void DropPath(IndexDesc& d, size_t level);
// Encodes `node` into 512 bytes (zero padded).
void EncodeNode(const IndexDesc& d, const Node& node, uint8_t* block);
// Writes `node` at its block (aborting on failure: the I/O code, "Error
// writing index file: <name> [SeekAndWrite]").
void WriteNode(IndexDesc& d, const Node& node);

// Gives `d` a node cache of `bytes` (cut to a multiple of 512, at least
// 2048, at most 127 nodes); 0 removes it.
void SetNodeCache(IndexDesc& d, size_t bytes);

// Before a change writes nodes to `count` new blocks at the next free
// block: the blocks are written (zeroed) at the end of the file, so that on
// a full disk the change fails before it has written a node, and the
// anchor's next free block on disk moves past them before any node refers
// to them, so that no other program hands them out again (the descriptor's
// anchor still names the first of them, for NewNode to take in turn).
// Aborts on failure.
void ReserveBlocks(IndexDesc& d, uint32_t count);
// A new node at the next free block, which then moves on.
Node NewNode(IndexDesc& d, bool leaf);

// Forces the index file to disk. Failure: the code and "Unable to flush
// file  [ZUZUR.FlushFile]".
bool FlushFile(IndexDesc& d);

// For the current area: when the semaphore change count moved on since the
// area last looked, re-reads the anchor of every open index and returns
// true. False otherwise (always false for an exclusive table).
bool RefreshAnchors();

}  // namespace kelvane
