// Start-up and shutdown of the engine.
#pragma once

namespace kelvane {

namespace os {
class FileSystem;
}

// The table engine's start-up, then the other engines' registration:
// closes what an earlier start left open, clears the error state (ShowErrors
// back on) and the hook tables, reads the country
// settings (COUNTRY environment setting, else the locale), selects area 1,
// sets CenturyBase from today's date, empties the 35 slots, sets
// DefaultOpenMode to 0x42 and registers ShutdownEngine with atexit (once per
// process). Call before any table operation.
void StartEngine();

// Closes areas 34 and 35 and then all others, writing headers back. Runs at
// program end (also after HaltOnError); safe to call more than once. Errors
// while closing are reported on standard error and never end the program a
// second time.
void ShutdownEngine();

// The OS seam the engine works through: the POSIX one, or the one a test
// put in its place. Callers above the engine write their own files through
// it too.
os::FileSystem& EngineFileSystem();

}  // namespace kelvane
