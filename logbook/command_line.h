// The program's command line:
//
//   kelvane [--log DIR] [--pictures DIR]
//           [--export-adif FILE] [--export-csv FILE] [--export-gallery DIR]
//
// --log names the folder of the log (vestra.dbf, call.ndx; default: the
// folder the program is started from), --pictures the picture folder
// (default: the window's setting, else the program's own folder). Any
// --export option writes that export and ends without opening the window.
// Each option takes its value as the next argument or after "=". An ADIF
// or CSV export named "-" goes to standard output (one of them at most).
#pragma once

#include <string>
#include <vector>

namespace kelvane::logbook {

struct CommandLine {
  std::string log_dir;
  std::string pictures_dir;
  std::string export_adif;
  std::string export_csv;
  std::string export_gallery;
  bool help = false;

  bool Exports() const {
    return !export_adif.empty() || !export_csv.empty() || !export_gallery.empty();
  }
};

// The export file name that means standard output.
inline constexpr char kStandardOutput[] = "-";

// Parses the arguments after the program name. False with `error` set to a
// message for the user on an unknown option, a missing value, or "-" given
// to more than one export or to the gallery (a folder).
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error);

// The usage lines printed for --help and after an error.
const char* UsageText();

}  // namespace kelvane::logbook
