// kelvane: the SSTV picture logbook.
//
//   kelvane [--log DIR] [--pictures DIR]
//   kelvane [--log DIR] [--pictures DIR] --export-adif FILE | --export-csv FILE |
//           --export-gallery DIR
//
// Without an export the window opens on the log in DIR (else the folder the
// program is started from); with one, the exports are written and the
// program ends without a window.
#include <QApplication>
#include <iostream>

#include "app/headless_export.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/stop_requests.h"
#include "logbook/command_line.h"

namespace {

// The arguments after the program's name, as Qt left them (it takes its own
// options such as -platform out of the list).
std::vector<std::string> Arguments() {
  QStringList list = QCoreApplication::arguments();
  std::vector<std::string> args;
  for (qsizetype i = 1; i < list.size(); ++i) args.push_back(list[i].toStdString());
  return args;
}

bool ParseOrTell(kelvane::logbook::CommandLine* line) {
  std::string error;
  if (kelvane::logbook::ParseCommandLine(Arguments(), line, &error)) return true;
  std::cerr << error << "\n" << kelvane::logbook::UsageText();
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bool exports = false;
  for (int i = 1; i < argc; ++i)
    exports = exports || std::string(argv[i]).rfind("--export", 0) == 0;
  kelvane::logbook::CommandLine line;
  if (exports) {
    // No window and no display: a core application reads and writes images.
    QCoreApplication app(argc, argv);
    if (!ParseOrTell(&line)) return 2;
    return kelvane::app::RunHeadlessExports(line, std::cerr);
  }
  QApplication app(argc, argv);
  if (!ParseOrTell(&line)) return 2;
  if (line.help) {
    std::cout << kelvane::logbook::UsageText();
    return 0;
  }
  kelvane::app::StartKelvane();
  kelvane::app::Form1Options options;
  options.log_dir = QString::fromStdString(line.log_dir);
  options.pictures_dir = QString::fromStdString(line.pictures_dir);
  kelvane::app::TForm1 form(options);
  form.show();
  kelvane::app::QuitOnStopSignals(&app);
  app.exec();
  return 0;
}
