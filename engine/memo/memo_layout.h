// Byte layout of a memo file (DBT), the companion of a table with memo
// fields. These are on-disk facts shared with other dBASE software: do not
// change them.
//
//   offset  size  content (little-endian)
//   0       4     next free block (32-bit block number)
//   4       28    zero; the byte at offset 10 is the append lock byte (its
//                 content is not used, only its byte-range lock)
//   32      4     count of blocks read before appends (written, never read)
//   36      476   zero
//   512     ...   memo blocks 1, 2, ...; block n starts at n * 512
//
// A memo as written: from the first byte of its block, each line followed by
// CR LF, then the end mark 0x1A 0x1A. Readers here stop at the first 0x1A;
// other dBASE software looks for the pair, so the engine always writes both
// (a single 0x1A would make those readers run on into the next memo). The next append pads the file
// with zero bytes up to the next multiple of 512. A new memo file is 513 bytes: the header with
// next free block 1 and the single byte 0x1A at offset 512.
//
// A memo as read: a line ends at 0x0D, 0x8D (soft return) or 0x1A; the byte
// after 0x0D/0x8D is skipped whatever it is (also across a block boundary),
// and when that byte is 0x1A the memo ends there. Any other 0x1A ends the
// memo, the characters before it forming one more (possibly empty) line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane::dbt {

inline constexpr size_t kBlockSize = 512;
inline constexpr uint64_t kNextFreeOffset = 0;     // 32-bit
inline constexpr uint64_t kLockByteOffset = 10;    // byte-range lock, 1 byte
inline constexpr uint64_t kBlocksReadOffset = 32;  // 32-bit
inline constexpr uint64_t kNewFileSize = 513;      // header block + 0x1A

inline constexpr uint8_t kEndOfMemo = 0x1A;
inline constexpr char kEndMark[] = "\x1A\x1A";  // written after every memo
inline constexpr size_t kEndMarkSize = 2;
inline constexpr uint8_t kCR = 0x0D;
inline constexpr uint8_t kLF = 0x0A;
inline constexpr uint8_t kSoftReturn = 0x8D;

inline constexpr int kMaxLines = 1024;         // lines kept per memo
inline constexpr size_t kMaxLineLen = 255;     // characters kept per line
inline constexpr size_t kStreamLineLen = 253;  // characters per line handed to a stream reader

// Appends under the lock byte try this many times, sleeping between tries:
// 1 ms after the first refusal, doubling up to 100 ms, so the tries cover
// another program's whole append (with its flush) in about half a second.
inline constexpr int kLockAttempts = 11;
inline constexpr uint32_t kLockRetryFirstSleepMs = 1;
inline constexpr uint32_t kLockRetryMaxSleepMs = 100;

}  // namespace kelvane::dbt
