// Scratch files: a new version of a file (a packed table, a rebuilt index)
// is written under the file's name plus ".$$$" and renamed over the file
// only when it is complete and flushed, so that a failure or a kill at any
// point leaves the old file whole.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// What a scratch name adds to the file's name.
inline constexpr std::string_view kScratchSuffix = ".$$$";

// The scratch name of the file at `path` (its name on disk + ".$$$").
std::string ScratchName(const std::string& path);

// Whether a program (this one too) has the file at `path` open, shared or
// exclusively; false when it does not exist.
bool FileHeldOpen(const std::string& path);

// Removes the scratch file `scratch` that an ended program left behind,
// with a notice naming `what`; nothing when it does not exist or another
// program has it open (its build is still running).
void RemoveLeftoverScratch(const std::string& scratch, const std::string& what);

}  // namespace kelvane
