// What the benchmark programs on the window share: their main, with Qt's
// offscreen platform (unless another is set), the program started as
// kelvane starts, and every box answered OK, since no one is there.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <functional>

#include "app/modal_seam.h"
#include "app/startup.h"

namespace kelvane::bench {

// Qt's offscreen platform warns about what it cannot do on every show.
inline void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& msg) {
  if (type == QtWarningMsg && msg.startsWith("This plugin does not support")) return;
  std::fprintf(stderr, "%s\n", qPrintable(msg));
}

// Runs the program's benchmarks, reported by `reporter` (the console's when
// null); `before_exit` runs while the application still exists, to close
// the windows the benchmarks kept.
inline int RunWindowBenchmarks(int argc, char** argv,
                               benchmark::BenchmarkReporter* reporter = nullptr,
                               const std::function<void()>& before_exit = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQt);
  QApplication app(argc, argv);
  kelvane::app::StartKelvane();
  kelvane::app::SetModalAnswerer([](const kelvane::app::ModalQuestion&) {
    kelvane::app::ModalAnswer ok;
    ok.button = QMessageBox::Ok;
    return ok;
  });
  benchmark::Initialize(&argc, argv);
  if (reporter)
    benchmark::RunSpecifiedBenchmarks(reporter);
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (before_exit) before_exit();
  return 0;
}

}  // namespace kelvane::bench
