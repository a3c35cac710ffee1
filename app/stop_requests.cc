/*
 * Turns a stop signal into an event of the message loop: once the signal descriptor is readable,
 * the notifier calls quit.
 */
#include "app/stop_requests.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "engine/os/stop_signals.h"

namespace kelvane::app {

void QuitOnStopSignals(QObject* owner) {
  kelvane::os::InstallStopSignals();
  auto* stop = new QSocketNotifier(kelvane::os::StopSignalFd(), QSocketNotifier::Read, owner);
  QObject::connect(stop, &QSocketNotifier::activated, owner, [] { QCoreApplication::quit(); });
}

}  // namespace kelvane::app
