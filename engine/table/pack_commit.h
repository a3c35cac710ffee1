// The files of one pack (the table, its memo file, its indexes) replaced as
// one step: either every old file stays or every new one takes its place,
// whatever stops the program or fails on the way.
//
// The new version of each file is first written complete beside it under a
// scratch name and made durable. Then an intent record beside the table
// names every (scratch, target) pair; once it is durable it is the commit
// point. The scratch files are renamed over their targets, the folders are
// synced and the intent record is removed:
//
//   scratch files written, synced      -> an open removes the scratch files
//   intent record being written        -> torn record: the same roll-back
//   intent record durable (committed)  -> an open renames what is left
//   renames done, record removed       -> nothing to do
//
// The table's own open (USE) calls FinishInterruptedPack before the table
// is opened, so no program ever sees a mix of old and new files. A pack in
// progress holds its intent record and the table exclusively; an open that
// finds the record held leaves it alone.
//
// Names take the letter case of the table's name on disk: vestra.dbf gives
// vestra.db~ (table), vestra.dt~ (memo file) and vestra.pk~ (intent record);
// CLUB.DBF gives CLUB.DB~, CLUB.DT~ and CLUB.PK~. An index is written to its
// own scratch name (ScratchName, beside the index).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// One new file and the file it replaces (full paths).
struct FileSwap {
  std::string scratch;
  std::string target;
};

// The table's directory and base name (as on disk) + "." + `ext` (given in
// lower case, upper-cased for a table whose name holds no lower-case letter).
std::string PackFileName(const std::string& table_path, std::string_view ext);
inline constexpr std::string_view kPackedTableExt = "db~";
inline constexpr std::string_view kPackedMemoExt = "dt~";
inline constexpr std::string_view kPackIntentExt = "pk~";
inline std::string PackedTableName(const std::string& t) {
  return PackFileName(t, kPackedTableExt);
}
inline std::string PackedMemoName(const std::string& t) {
  return PackFileName(t, kPackedMemoExt);
}
inline std::string PackIntentName(const std::string& t) {
  return PackFileName(t, kPackIntentExt);
}

enum class PackCommit {
  kRolledBack,  // no file replaced; the scratch files are the caller's to remove
  kDone,        // every file replaced, the intent record removed
  kUnfinished,  // committed, but a rename failed twice: the next open finishes it
};

// Writes the intent record for `swaps`, renames every scratch file over its
// target and removes the record. Failures set the error (the seam's code
// with "Error packing <table>" and what failed); on kDone an error may still
// be set when a folder could not be synced after the renames.
PackCommit CommitPack(const std::string& table_path, const std::vector<FileSwap>& swaps);

// Removes the scratch files of `swaps` that exist.
void RemoveScratchFiles(const std::vector<FileSwap>& swaps);

// Before a pack writes anything: an intent record left over (its removal
// failed once) is carried out or removed now, so that it can never name
// the new pack's unfinished scratch files. False with the error set when
// that fails.
bool ClearPackIntent(const std::string& table_path);

// At the open of the table at `table_path`: finishes a committed pack that
// an ended program left (renames the scratch files still there), or removes
// the scratch files of an uncommitted one; each with a notice. False with
// the error set when a committed pack cannot be finished: the table must
// not be opened then, it would mix old and new files.
bool FinishInterruptedPack(const std::string& table_path);

}  // namespace kelvane
