// The engine's error display switched off around calls whose failures the
// window handles itself (a lock another copy holds, a refused pack).
#pragma once

#include "engine/base/errors.h"

namespace kelvane::app {

// Error display off for the length of a scope; on leaving, it is set back
// and an error that is not an expected conflict is shown (which ends the
// program).
class QuietEngine {
 public:
  QuietEngine() : was_(DisableShowErrors()) {}
  ~QuietEngine() { Finish(); }
  void Finish() {
    if (done_) return;
    done_ = true;
    if (was_) EnableShowErrors();
    if (ErrorCode() != 0 && was_) HaltOnError();
  }
  // Forgets an error that was an expected conflict.
  static void Forget() { ClearError(); }

 private:
  bool was_;
  bool done_ = false;
};

}  // namespace kelvane::app
