// The signals that ask a program to end (SIGTERM at a logout, SIGHUP when
// its terminal goes, SIGINT from Ctrl-C). Instead of dying at once, which
// would leave index anchors and semaphore counts unwritten, the program
// notes the request and ends through its ordinary close.
#pragma once

namespace kelvane::os {

// Installs the handlers. A blocking read interrupted by one of the signals
// returns with EINTR (no restart), so a program waiting for input sees the
// request at once.
void InstallStopSignals();

// The signal that asked the program to end, 0 while none did.
int StopSignal();

// A descriptor that becomes readable when a stop signal arrives, for event
// loops that wait on descriptors.
int StopSignalFd();

}  // namespace kelvane::os
