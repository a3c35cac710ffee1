// Scope guards for the engine's global switches: the error display, the
// locks taken through the index hooks, and the first error of several steps.
// Each sets the switch back when its scope ends, also on an early return or
// an exception, so a caller never writes the pair by hand.
#pragma once

#include <cstdint>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/os/file_system.h"

namespace kelvane {

// Error display (ShowErrors) off for the length of a scope; the setting it
// had comes back when the scope ends, or earlier through Restore.
class ErrorsHidden {
 public:
  ErrorsHidden() : was_(DisableShowErrors()) {}
  ErrorsHidden(const ErrorsHidden&) = delete;
  ErrorsHidden& operator=(const ErrorsHidden&) = delete;
  ~ErrorsHidden() { Restore(); }

  // Sets the display back now; true when it was on.
  bool Restore() {
    if (!restored_) Eng().ShowErrors = was_;
    restored_ = true;
    return was_;
  }
  bool WasShown() const { return was_; }

 private:
  const bool was_;
  bool restored_ = false;
};

// A lock taken through a hook (`proc(true)`, such as the index engine's
// SetReadSemaphoreProc) for the length of a scope and given back with
// `proc(false)` when the scope ends, or earlier through Release. With `take`
// false or no hook installed, nothing is taken or given back. A failure of
// either call is left in ErrCode as the hook sets it.
class HeldLock {
 public:
  explicit HeldLock(void (*proc)(bool), bool take = true) : proc_(take ? proc : nullptr) {
    if (proc_) proc_(true);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { Release(); }

  void Release() {
    if (!proc_) return;
    auto* proc = proc_;
    proc_ = nullptr;
    proc(false);
  }

 private:
  void (*proc_)(bool);
};

// A byte-range lock already taken on `h`, given back when the scope ends
// (also when an abort leaves it) or earlier through Release, which returns
// the seam's code.
class TakenRange {
 public:
  TakenRange(os::FileSystem& fs, os::FileHandle h, uint64_t offset, uint64_t length)
      : fs_(fs), h_(h), offset_(offset), length_(length) {}
  TakenRange(const TakenRange&) = delete;
  TakenRange& operator=(const TakenRange&) = delete;
  ~TakenRange() {
    if (held_) fs_.UnlockRange(h_, offset_, length_);
  }

  uint16_t Release() {
    held_ = false;
    return fs_.UnlockRange(h_, offset_, length_);
  }

 private:
  os::FileSystem& fs_;
  const os::FileHandle h_;
  const uint64_t offset_, length_;
  bool held_ = true;
};

// The first error of several steps that each may fail and must all run
// (closing every index, every area): construction clears ErrCode, so an error
// an earlier caller left behind is not taken for one of the steps; Note after
// each step keeps the step's error when it is the first and clears ErrCode
// for the next step.
class FirstError {
 public:
  FirstError() { Eng().ErrCode = 0; }

  void Note() {
    EngineState& e = Eng();
    if (code_ == 0 && e.ErrCode != 0) {
      code_ = e.ErrCode;
      text_ = e.ErrText;
    }
    e.ErrCode = 0;
  }
  uint16_t code() const { return code_; }
  const std::string& text() const { return text_; }
  // Puts the first error back into ErrCode and ErrText (nothing when no step
  // failed).
  void Restore() const {
    if (code_ == 0) return;
    Eng().ErrCode = code_;
    Eng().ErrText = text_;
  }

 private:
  uint16_t code_ = 0;
  std::string text_;
};

}  // namespace kelvane
