#include "engine/startup.h"

#include <cstdio>
#include <cstdlib>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/scope_guards.h"
#include "engine/expr/expr.h"
#include "engine/index/index_manager.h"
#include "engine/memo/memo_engine.h"
#include "engine/table/country.h"
#include "engine/table/dbf_file.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

bool g_shutdown_registered = false;
bool g_shutting_down = false;

void ShutdownAtExit() {
  ShutdownEngine();
}

}  // namespace

void StartEngine() {
  EngineState& e = Eng();
  // Tables left open by an earlier run of the engine in this process are
  // closed properly first.
  for (int i = 1; i <= kMaxAreas; ++i) {
    if (e.Areas[i]) {
      ErrorsHidden hidden;
      CloseAreaAt(i);
    }
  }
  e.Hooks = EngineHooks{};
  e.ParserLinked = false;
  e.ErrCode = 0;
  e.ErrText.clear();
  e.ShowErrors = true;
  ApplyCountry(SystemCountryCode());
  e.CurrentArea = 1;
  e.CenturyBase = e.Fs->Today().year / 100 * 100;
  e.DefaultOpenMode = os::kModeShared;
  if (!g_shutdown_registered) {
    g_shutdown_registered = std::atexit(ShutdownAtExit) == 0;
  }
  // The other engines register their entry points here.
  RegisterIndexEngine();
  RegisterExprEngine();
  RegisterMemoEngine();
}

os::FileSystem& EngineFileSystem() {
  return *Eng().Fs;
}

void ShutdownEngine() {
  if (g_shutting_down) return;  // an error shown during shutdown ends here
  g_shutting_down = true;
  EngineState& e = Eng();
  // A failure while closing must not end the program a second time.
  ErrorsHidden hidden;
  // Only a failure of the closing itself is told: an error an earlier
  // caller left behind quietly is not this one's.
  e.ErrText.clear();
  FirstError first;
  CloseAreaAt(34);
  first.Note();
  CloseAreaAt(35);
  first.Note();
  CloseAll();
  first.Note();
  hidden.Restore();
  if (first.code() != 0)
    std::fprintf(stderr, "%s\n", FatalMessageText(first.code(), first.text()).c_str());
  g_shutting_down = false;
}

}  // namespace kelvane
