// The one QApplication of the window tests, made on first use (offscreen,
// so no display is needed).
#pragma once

#include <QApplication>
#include <cstdlib>

namespace kelvane::app::testing {

inline QApplication* EnsureApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "kelvane_app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace kelvane::app::testing
