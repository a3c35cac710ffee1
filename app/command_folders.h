// The folders the command line names, checked before the program uses
// them: --log and --pictures must name folders that exist. Without the
// check the window would make a new, empty log in the folder it was
// started from, and an export would write a gallery without pictures.
#pragma once

#include <string>

#include "logbook/command_line.h"

namespace kelvane::app {

// Empty when the folders are fine, else a message for the user.
std::string CommandLineFolderError(const logbook::CommandLine& line);

}  // namespace kelvane::app
