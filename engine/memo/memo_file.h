// The memo file of one work area: its descriptor, opening and closing with
// the table, the append lock, and appends of whole memos at the end of the
// file. Memos are never changed in place: each write appends a complete new
// copy and yields its first block number, which the caller stores in the
// record; the old copy stays as dead space until PackMemoFile.
//
// Error scheme: every failure goes through SetMemoError, which sets ErrCode
// and ErrText, releases a memo lock still held, and halts when ShowErrors is
// set. All operations act on the current work area unless said otherwise.
//
// Appends in shared use (SharedMode on, table not open exclusively) are
// serialised by a byte-range lock on the byte at offset 10, held from
// PrepareAppend to FinishAppend; the new memo's block comes from the file
// size taken under the lock, never from the header's next free block.
// Reading takes no lock: a memo, once written, never changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/engine_state.h"
#include "engine/os/file_system.h"

namespace kelvane {

struct WorkArea;

// One per work area whose table has memo fields (WorkArea::MemoData), from
// OpenMemo to CloseMemo. Dropping it closes the file.
struct MemoDesc final : SubsystemState {
  os::FileHandle MemoFile = os::kNoFile;
  std::string MemoPath;
  bool MemoLocked = false;       // this program holds the lock byte
  os::FileSystem* Fs = nullptr;  // the seam the file was opened through
  // A reference the last pack found outside the file, reported once the
  // packed files are in place (0 when none).
  uint16_t PackFault = 0;
  std::string PackFaultText;
  ~MemoDesc() override;
};

// The memo descriptor of an area (nullptr when it has none).
MemoDesc* MemoDescOf(WorkArea* area);
MemoDesc* CurrentMemoDesc();

// The memo file path of the current area's table: its path with extension
// DBT in the letter case of the name.
std::string MemoName();

// ErrCode := code, ErrText := text (cut at 255); then MemoUnlock; then
// HaltOnError when ShowErrors is set.
void SetMemoError(uint16_t code, std::string_view text);

// True, with the error reported, when memo operations cannot run in the
// current area: 215 " [context]" without a table, 1019 DbfName +
// " No Memo Field [context]" without a memo file. False otherwise.
bool MemoCheck(std::string_view context);

// The open mode of the memo file: 0x42 (deny none) for a shared table or
// after an exclusive ReopenDbf, else 0x02; OpenModeOverride wins when set.
uint8_t MemoOpenMode();

// Opens the memo file of the current area's table (name: the table path
// without extension). Failure (the area keeps no descriptor): 1007 when one
// is open already, 217 no memory, the seam's code with
// "Memo file not found: <path> [USE]".
void OpenMemo(const std::string& name);
// Closes the memo file and drops the descriptor (in every case). A close
// failure: its code with "<path> [USE, CloseDatabases]".
void CloseMemo();

// Takes the lock byte: true at once when the lock is not needed (SharedMode
// off or the table exclusive); otherwise up to 11 attempts with a short
// sleep between them (1 ms doubling to 100 ms, about half a second in all).
// MemoLocked := the result.
bool MemoLock();
// Releases the lock byte when held; true when not needed or done.
bool MemoUnlock();

// Locks and positions a new memo at the end of the file: the offset (a
// multiple of 512, at least 512) where it starts, 0 on failure (1017 lock
// refused with the memo name, or the seam's code). On a new 513-byte file
// the memo starts at 512 over the 0x1A; otherwise the file is padded with
// zero bytes to a whole number of blocks.
uint64_t PrepareAppend();
// Writes the header after an append (next free block = size rounded up to
// whole blocks, the read-blocks count), flushes, and releases the lock.
// 1018 when the lock cannot be released, else a write failure's code.
void FinishAppend();

// Writes a new empty memo file (513 bytes) for the table path `name`
// (extension replaced by DBT), replacing one of that name. Failure: the
// seam's code with "<path> [CreateMemoFile]".
void CreateMemoFile(const std::string& name);

// Stores RTrim(text) as a new memo (no line end, then the end mark) and returns its
// block; 0 when the text is empty or on failure.
int32_t WriteMemoText(const std::string& text);

// Copies the memo at `block` of work area `area`'s memo file to the end of
// the current area's memo file, in whole 512-byte pieces up to and including
// the piece holding 0x1A; returns the new block, 0 for block 0 or failure
// (context " [AppendFrom/CopyTo]").
int32_t CopyMemo(int area, int32_t block);

// Little-endian 32-bit helpers for the header.
uint16_t ReadU32At(os::FileSystem& fs, os::FileHandle h, uint64_t offset, uint32_t* value);
uint16_t WriteU32At(os::FileSystem& fs, os::FileHandle h, uint64_t offset, uint32_t value);

}  // namespace kelvane
