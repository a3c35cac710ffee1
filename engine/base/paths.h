// Path rules for the files of a table. Paths are not cut (Linux paths are
// long); an extension the engine adds or replaces takes the letter case of
// the name it goes on: vestra -> vestra.dbf, CLUB -> CLUB.DBF,
// vestra.dbf -> vestra.dbt, CLUB.DBF -> CLUB.DBT.
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// path unchanged when its name has an extension; else directory + name
// without trailing blanks + "." + ext (ext cut to 3 characters).
std::string DefaultExtension(std::string_view path, std::string_view ext);
// directory + name without trailing blanks + "." + ext, whatever was there.
std::string ForceExtension(std::string_view path, std::string_view ext);
// directory + name without trailing blanks and without extension.
std::string PathWithoutExtension(std::string_view path);
// name + extension, without the directory.
std::string FileNameOnly(std::string_view path);

// The name the file at `path` has on disk: the file system seam opens a name
// that differs only in letter case, so a file that replaces it (a rename)
// must take that very name. `path` itself when no such file exists.
std::string NameOnDisk(const std::string& path);
// The name without directory and extension.
std::string BaseName(std::string_view path);
// The full path of a name: a relative name is taken from the current
// directory (through the seam); "." and ".." parts are resolved by text.
std::string ExpandPath(std::string_view name);

// Takes the file name that begins a command or option text off `rest`
// (leading blanks skipped) and returns it. A name in double or single quotes
// runs to its closing quote, where a doubled quote stands for one quote; any
// other name runs to the first blank, tab or character of `stops`. `rest`
// keeps what follows the name.
std::string TakeFileName(std::string_view& rest, std::string_view stops = "");
// The name written so that TakeFileName gives it back whole: unchanged when
// it holds no blank, tab or comma and does not begin with a quote, otherwise
// in double quotes with each double quote doubled.
std::string QuoteFileName(std::string_view name);

}  // namespace kelvane
