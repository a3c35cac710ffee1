#include "engine/table/pack_commit.h"

#include <algorithm>
#include <set>

#include "engine/base/code_page.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/os/dos_errors.h"
#include "engine/table/scratch_files.h"
#include "engine/table/table_io.h"

namespace kelvane {
namespace {

// The intent record, a small text file:
//   line 1       kIntentHead
//   one a pair   <scratch> TAB <target>   (names inside the table's folder
//                                          without it, others in full)
//   last line    "END <number of pairs>"
// A record without its complete last line is torn: its pack never reached
// the commit point.
constexpr std::string_view kIntentHead = "KELVANE PACK INTENT 1";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

std::string Relative(const std::string& path, const std::string& folder) {
  if (folder != "." && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0)
    return path.substr(folder.size());
  return path;
}

std::string Absolute(const std::string& name, const std::string& folder) {
  if (!name.empty() && name[0] == '/') return name;
  return folder == "." ? name : folder + name;
}

std::string IntentText(const std::string& folder, const std::vector<FileSwap>& swaps) {
  std::string text(kIntentHead);
  text += '\n';
  for (const FileSwap& s : swaps) {
    text += Relative(s.scratch, folder) + '\t' + Relative(s.target, folder) + '\n';
  }
  text += "END " + std::to_string(swaps.size()) + '\n';
  return text;
}

// The pairs of an intent record; *complete tells whether it was committed.
std::vector<FileSwap> ParseIntent(const std::string& text, const std::string& folder,
                                  bool* complete) {
  std::vector<FileSwap> swaps;
  *complete = false;
  size_t at = 0;
  bool head = true;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a torn last line
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (head) {
      if (line != kIntentHead) return swaps;
      head = false;
      continue;
    }
    if (line.rfind("END ", 0) == 0) {
      *complete = line.substr(4) == std::to_string(swaps.size()) && at == text.size();
      return swaps;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) return swaps;
    swaps.push_back(
        {Absolute(line.substr(0, tab), folder), Absolute(line.substr(tab + 1), folder)});
  }
  return swaps;
}

// Renames every scratch file that is still there over its target (a missing
// one was renamed before); 0 or the first failing code.
uint16_t RenameRemaining(const std::vector<FileSwap>& swaps) {
  os::FileSystem& fs = *Eng().Fs;
  for (const FileSwap& s : swaps) {
    if (!fs.Exists(s.scratch)) continue;
    if (uint16_t rc = fs.Rename(s.scratch, NameOnDisk(s.target))) return rc;
  }
  return 0;
}

// Syncs the folders of the table and of every target; the first failing code.
uint16_t SyncFolders(const std::string& table_path, const std::vector<FileSwap>& swaps) {
  std::set<std::string> folders{FolderOf(table_path)};
  for (const FileSwap& s : swaps) folders.insert(FolderOf(s.target));
  uint16_t first = 0;
  for (const std::string& f : folders) {
    const uint16_t rc = Eng().Fs->SyncDirectory(f);
    if (first == 0) first = rc;
  }
  return first;
}

// Reads the whole small file behind `h`; the seam's code on failure.
uint16_t ReadWhole(os::FileHandle h, std::string* text) {
  os::FileSystem& fs = *Eng().Fs;
  uint64_t size = 0;
  if (uint16_t rc = fs.Size(h, &size)) return rc;
  if (size > (uint64_t{1} << 20)) return os::kDosInvalidAccess;  // no intent record is that long
  text->assign(size_t(size), '\0');
  size_t done = 0;
  if (uint16_t rc = fs.ReadAt(h, 0, text->data(), text->size(), &done)) return rc;
  text->resize(done);
  return 0;
}

// Whether the table's folder may hold a file a pack leaves beside the
// table: its intent record, the scratch copies of the table and the memo
// file, or a copy under ".$$$". Every open asks, and nearly always there is
// none; one listing of the names that begin like the table's answers for all
// of them, where looking each one up scans the folder again for another
// letter case. True whenever the listing cannot tell.
bool PackFilesMayBeBeside(const std::string& table_path) {
  const std::string stem = PathWithoutExtension(table_path);
  if (FileNameOnly(stem).find_first_of("*?[\\") != std::string::npos) return true;  // wildcards
  std::vector<std::string> names;
  if (Eng().Fs->FindFiles(stem + "*", &names) != 0) return true;
  for (const std::string& n : names) {
    const std::string upper = UpperName(n);
    if (upper.ends_with(kScratchSuffix)) return true;
    for (std::string_view ext : {kPackIntentExt, kPackedTableExt, kPackedMemoExt}) {
      if (upper.ends_with("." + UpperName(ext))) return true;
    }
  }
  return false;
}

}  // namespace

std::string PackFileName(const std::string& table_path, std::string_view ext) {
  const std::string on_disk = NameOnDisk(table_path);
  const std::string name = FileNameOnly(on_disk);
  const bool lower =
      std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string e(ext);
  if (!lower) {
    for (char& c : e) {
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
  }
  return PathWithoutExtension(on_disk) + "." + e;
}

void RemoveScratchFiles(const std::vector<FileSwap>& swaps) {
  os::FileSystem& fs = *Eng().Fs;
  for (const FileSwap& s : swaps) {
    if (fs.Exists(s.scratch)) fs.Remove(s.scratch);
  }
}

PackCommit CommitPack(const std::string& table_path, const std::vector<FileSwap>& swaps) {
  os::FileSystem& fs = *Eng().Fs;
  const std::string intent = PackIntentName(table_path);
  const std::string folder = FolderOf(NameOnDisk(table_path));
  const std::string what = "Error packing " + table_path;
  for (const FileSwap& sw : swaps) {
    // The record is a text of one pair a line, split at a tab.
    if ((sw.scratch + sw.target).find_first_of("\t\n") != std::string::npos) {
      SetError(os::kDosAccessDenied, what + ": a file name holds a tab or a line break");
      return PackCommit::kRolledBack;
    }
  }
  const std::string text = IntentText(folder, swaps);
  os::FileHandle h = os::kNoFile;
  uint16_t rc = fs.Create(intent, &h);
  if (rc != 0) {
    SetError(rc, what + ": the pack record " + intent + " cannot be created");
    return PackCommit::kRolledBack;
  }
  rc = fs.WriteAt(h, 0, text.data(), text.size());
  if (rc == 0) rc = fs.Flush(h);
  if (rc == 0) rc = fs.SyncDirectory(folder);
  if (rc != 0) {
    // Not committed. Should the record stay behind (its removal failed),
    // going on is the only sound way: a later open might otherwise find it
    // whole and rename scratch files that are gone by then.
    fs.Close(h);
    if (fs.Remove(intent) == 0) {
      fs.SyncDirectory(folder);
      SetError(rc, what + ": the pack record " + intent + " cannot be written");
      return PackCommit::kRolledBack;
    }
    h = os::kNoFile;
  }
  // Committed: from here on the pack goes forward. A failing rename is tried
  // once more; should it fail again, the next open of the table finishes.
  rc = RenameRemaining(swaps);
  if (rc != 0) rc = RenameRemaining(swaps);
  if (h != os::kNoFile) fs.Close(h);
  if (rc != 0) {
    SetError(rc, what + ": the packed files are put in place when the table is opened next");
    return PackCommit::kUnfinished;
  }
  uint16_t sync = SyncFolders(table_path, swaps);
  // Left behind, the record names no scratch file any more; the next open
  // and the next pack remove it.
  if (fs.Remove(intent) == 0 && sync == 0) sync = fs.SyncDirectory(folder);
  Eng().ErrCode = 0;
  if (sync != 0) SetError(sync, what + ": the folder could not be synced after the pack");
  return PackCommit::kDone;
}

bool ClearPackIntent(const std::string& table_path) {
  os::FileSystem& fs = *Eng().Fs;
  const std::string intent = PackIntentName(table_path);
  if (!fs.Exists(intent)) return true;
  if (!FinishInterruptedPack(table_path)) return false;
  if (fs.Exists(intent)) {
    SetError(os::kDosAccessDenied,
             "Error packing " + table_path + ": the pack record " + intent + " cannot be removed");
    return false;
  }
  return true;
}

bool FinishInterruptedPack(const std::string& table_path) {
  if (!PackFilesMayBeBeside(table_path)) return true;
  os::FileSystem& fs = *Eng().Fs;
  const std::string intent = PackIntentName(table_path);
  if (!fs.Exists(intent)) {
    // Scratch files without a record: a pack killed before its commit
    // point. A pack at work holds its files open; those stay.
    bool removed = false;
    for (const std::string& f :
         {PackedTableName(table_path), PackedMemoName(table_path), ScratchName(table_path)}) {
      if (fs.Exists(f) && !FileHeldOpen(f) && fs.Remove(f) == 0) removed = true;
    }
    if (removed) {
      AddNotice("File: " + table_path +
                ": removed the unfinished pack an ended program left behind");
    }
    return true;
  }
  os::FileHandle h = os::kNoFile;
  uint16_t rc = fs.Open(intent, os::kModeExclusive, &h);
  if (rc == os::kDosSharingViolation) return true;  // a pack at work holds it, and the table
  std::string text;
  if (rc == 0) rc = ReadWhole(h, &text);
  const std::string folder = FolderOf(NameOnDisk(table_path));
  bool complete = false;
  const std::vector<FileSwap> swaps = ParseIntent(text, folder, &complete);
  if (rc == 0 && complete) {
    rc = RenameRemaining(swaps);
    if (rc == 0) rc = SyncFolders(table_path, swaps);
  } else if (rc == 0) {
    // A torn record may name only some of its files; the table's and the
    // memo file's scratch names are known anyway.
    std::vector<FileSwap> scratch = swaps;
    scratch.push_back({PackedTableName(table_path), table_path});
    scratch.push_back({PackedMemoName(table_path), table_path});
    RemoveScratchFiles(scratch);
  }
  if (h != os::kNoFile) fs.Close(h);
  if (rc != 0) {
    SetError(rc, "File: " + table_path + ": the pack an ended program began cannot be finished (" +
                     intent + ") [USE]");
    return false;
  }
  fs.Remove(intent);
  fs.SyncDirectory(folder);
  AddNotice("File: " + table_path +
            (complete ? ": finished the pack an ended program had begun"
                      : ": removed the unfinished pack an ended program left behind"));
  return true;
}

}  // namespace kelvane
