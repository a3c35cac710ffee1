// The exports of the command line (kelvane --export-adif FILE, --export-csv
// FILE, --export-gallery DIR), run without the window: the engine and the
// component layer start as for the window, the log of --log (else the
// current folder) is opened shared, and each export is written. Nothing is
// created: a missing log is an error.
#pragma once

#include <QString>
#include <iosfwd>
#include <string>

#include "logbook/command_line.h"

namespace kelvane::app {

// The exit status: 0 when every export was written, else non-zero with a
// message on `err`. An export to "-" is written to `out`, which gets
// nothing else. `settings_file` as for the window (empty: the user's).
int RunHeadlessExports(const logbook::CommandLine& line, std::ostream& out, std::ostream& err,
                       const QString& settings_file = {});

// Why an export file cannot be written at `path`: it names a folder, a file
// in a folder that does not exist, or one of the log's own files in
// `log_dir` (which the export would replace); empty when nothing speaks
// against it.
std::string ExportFileProblem(const std::string& path, const QString& log_dir);

// The time stamp an ADIF header carries: now, UTC, "YYYYMMDD HHMMSS".
std::string AdifTimestampNow();

}  // namespace kelvane::app
