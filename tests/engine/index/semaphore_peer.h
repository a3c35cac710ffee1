// A second program for tests of the index semaphore: a forked child that
// opens a table itself and carries out semaphore commands sent as lines
// ("login", "logout", "incread", "decread", "lock", "unlock"), answering
// each with "ok" or "err <code>".
#pragma once

#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/semaphore.h"
#include "engine/startup.h"
#include "engine/table/work_areas.h"
#include "tests/support/child_process.h"

namespace kelvane::testing {

inline int SemaphorePeer(ChildChannel& ch, const std::string& table, int32_t timeout) {
  // Nothing of the parent's engine is used: its descriptors share the
  // parent's locks.
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  Eng().SemaphoreTimeout = timeout;
  if (!USE(table)) {
    ch.Send("err " + std::to_string(Eng().ErrCode));
    return 1;
  }
  ch.Send("ready");
  for (;;) {
    const std::string line = ch.Receive();
    if (line.empty() || line == "quit") return 0;
    Eng().ErrCode = 0;
    if (line == "login")
      HandleSemafore(kSemLogin);
    else if (line == "logout")
      HandleSemafore(kSemLogout);
    else if (line == "incread")
      SetReadSemaphoreProc(true);
    else if (line == "decread")
      SetReadSemaphoreProc(false);
    else if (line == "lock")
      SetLockSemaphoreProc(true);
    else if (line == "unlock")
      SetLockSemaphoreProc(false);
    ch.Send(Eng().ErrCode == 0 ? "ok" : "err " + std::to_string(Eng().ErrCode));
  }
}

}  // namespace kelvane::testing
