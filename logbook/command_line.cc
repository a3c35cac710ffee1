#include "logbook/command_line.h"

namespace kelvane::logbook {

const char* UsageText() {
  return "usage: kelvane [--log DIR] [--pictures DIR]\n"
         "               [--export-adif FILE] [--export-csv FILE] [--export-gallery DIR]\n"
         "  --log DIR             folder of the log (vestra.dbf); default: the current folder\n"
         "  --pictures DIR        folder of the pictures\n"
         "  --export-adif FILE    write the log as ADIF 3.1 and end\n"
         "  --export-csv FILE     write the log as CSV (UTF-8) and end\n"
         "  --export-gallery DIR  write an HTML gallery of the log into DIR and end\n"
         "  a FILE of - is standard output\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
  const struct {
    const char* name;
    std::string CommandLine::*value;
  } options[] = {{"--log", &CommandLine::log_dir},
                 {"--pictures", &CommandLine::pictures_dir},
                 {"--export-adif", &CommandLine::export_adif},
                 {"--export-csv", &CommandLine::export_csv},
                 {"--export-gallery", &CommandLine::export_gallery}};
  CommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      line.help = true;
      continue;
    }
    bool known = false;
    for (const auto& option : options) {
      std::string name = option.name;
      std::string value;
      if (arg == name) {
        if (i + 1 >= args.size() || args[i + 1].empty()) {
          *error = "kelvane: " + name + " needs a value";
          return false;
        }
        value = args[++i];
      } else if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        if (value.empty()) {
          *error = "kelvane: " + name + " needs a value";
          return false;
        }
      } else {
        continue;
      }
      line.*option.value = value;
      known = true;
      break;
    }
    if (!known) {
      *error = "kelvane: unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (line.export_adif == kStandardOutput && line.export_csv == kStandardOutput) {
    *error = "kelvane: only one export can go to standard output (-)";
    return false;
  }
  if (line.export_gallery == kStandardOutput) {
    *error = "kelvane: --export-gallery needs a folder; standard output (-) is for ADIF and CSV";
    return false;
  }
  *out = line;
  return true;
}

}  // namespace kelvane::logbook
