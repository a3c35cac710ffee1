// The engine's fatal display in the window: a modal message box captioned
// "Program halted." with the error text (through the dialog seam), after
// which the engine ends the program.
#pragma once

#include <QString>

namespace kelvane::app {

inline const char kHaltCaption[] = "Program halted.";

// Installs the message box as the engine's fatal display.
void InstallFatalDisplay();

}  // namespace kelvane::app
