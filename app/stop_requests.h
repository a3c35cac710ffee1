// A logout's SIGTERM, a lost terminal's SIGHUP or Ctrl-C end the message
// loop instead of the process, so that the window closes as at every other
// end of the program: the log is closed with its headers and anchors
// written, and typing that was not posted is kept as a draft.
#pragma once

class QObject;

namespace kelvane::app {

// Installs the signal handlers and the watch on them; the watch lives as
// long as `owner`.
void QuitOnStopSignals(QObject* owner);

}  // namespace kelvane::app
