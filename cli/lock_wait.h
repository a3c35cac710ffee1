// The locks kelvane-db takes in shared use, all waited for the same way: a
// lock another program holds is tried kLockAttempts times with a pause of
// kLockPauseMs in between (about a second in all) and then reported as "...
// in use by another" (FailInUse: a batch run ends with exit status 1), so a
// batch never waits without end and never gives up at the first refusal.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane::cli {

inline constexpr int kLockAttempts = 10;
inline constexpr uint32_t kLockPauseMs = 100;

// False with the error set when the current table was opened for reading
// only (its file or medium cannot be written): the code of that open and
// "Opened for reading only, ... [<op>]".
bool Writable(const std::string& op);

// Locks the current record of the current area for command `op` unless the
// table is open exclusively or the record is locked already; `*locked` tells
// whether this call took the lock (to be released by ReleaseRecord). False
// with the error set at end of file or when the lock cannot be had.
bool LockRecord(const std::string& op, bool* locked);
void ReleaseRecord(bool locked);

// The append lock of the current area for `op`, the same way.
bool LockForAppend(const std::string& op, bool* locked);
void ReleaseAppend(bool locked);

// Runs `op` and keeps its error while `release` runs; true when `op`
// succeeded and left no error.
template <class Op, class Release>
bool ThenRelease(Op op, Release release);

}  // namespace kelvane::cli

#include "engine/base/engine_state.h"

template <class Op, class Release>
bool kelvane::cli::ThenRelease(Op op, Release release) {
  EngineState& e = Eng();
  const bool ok = op();
  const uint16_t code = e.ErrCode;
  const std::string text = e.ErrText;
  release();
  e.ErrCode = code;
  e.ErrText = text;
  return ok && code == 0;
}
