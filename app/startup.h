// The program's start-up before the main window is made: the engine, the
// component layer, the fatal display and the message dialog's defaults, in
// that order, and the application's title.
#pragma once

namespace kelvane::app {

void StartKelvane();

}  // namespace kelvane::app
