// The one QApplication of the window tests, made on first use (offscreen,
// so no display is needed) and destroyed when the test program ends.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace kelvane::app::testing {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { delete QCoreApplication::instance(); }
};

inline QApplication* EnsureApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  static int argc = 1;
  static char name[] = "kelvane_app_tests";
  static char* argv[] = {name, nullptr};
  static bool registered = [] {
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);
    return true;
  }();
  (void)registered;
  return new QApplication(argc, argv);
}

}  // namespace kelvane::app::testing
