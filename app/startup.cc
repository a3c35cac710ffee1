#include "app/startup.h"

#include <QApplication>

#include "app/fatal_display.h"
#include "components/component_errors.h"
#include "components/dialog/tz_dialog.h"
#include "components/session.h"
#include "engine/startup.h"

namespace kelvane::app {

void StartKelvane() {
  // The engine first (its start-up clears the engine-wide settings), then
  // the component layer, which takes the regional settings into it.
  kelvane::StartEngine();
  kelvane::InitComponentLayer();
  InstallFatalDisplay();
  kelvane::InstallDialogUi();
  kelvane::InitDialogDefaults();
  kelvane::SetApplicationTitle("Kelvane");
  // Only the name: a display name would make the platform add " - Kelvane"
  // to the caption of every box ("Record Search", "Program halted.").
  QApplication::setApplicationName("Kelvane");
}

}  // namespace kelvane::app
