// kelvane: the SSTV picture logbook.
//
//   kelvane [--log DIR] [--pictures DIR]
//   kelvane [--log DIR] [--pictures DIR] --export-adif FILE | --export-csv FILE |
//           --export-gallery DIR          (FILE "-": standard output)
//
// Without an export the window opens on the log in DIR (else the folder the
// program is started from); with one, the exports are written and the
// program ends without a window.
#include <QApplication>
#include <iostream>
#include <optional>

#include "app/command_folders.h"
#include "app/headless_export.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/stop_requests.h"
#include "logbook/command_line.h"

namespace {

using kelvane::logbook::CommandLine;

// The arguments after the program's name, as Qt left them (it takes its own
// options such as -platform out of the list).
std::vector<std::string> Arguments() {
  QStringList list = QCoreApplication::arguments();
  std::vector<std::string> args;
  for (qsizetype i = 1; i < list.size(); ++i) args.push_back(list[i].toStdString());
  return args;
}

// Parses `args`; on an error, or folders that are not there, tells the user
// and gives the exit status.
std::optional<int> ParseOrTell(const std::vector<std::string>& args, CommandLine* line) {
  std::string error;
  if (!kelvane::logbook::ParseCommandLine(args, line, &error)) {
    std::cerr << error << "\n" << kelvane::logbook::UsageText();
    return 2;
  }
  if (line->help) return std::nullopt;
  error = kelvane::app::CommandLineFolderError(*line);
  if (error.empty()) return std::nullopt;
  std::cerr << error << "\n";
  return 2;
}

// Qt's own options for the window (-platform, -style, ...) start with one
// dash; only the application object knows them.
bool HasQtOptions(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg != "-h") return true;
  return false;
}

int RunWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  CommandLine line;
  if (std::optional<int> status = ParseOrTell(Arguments(), &line)) return *status;
  if (line.help) {
    std::cout << kelvane::logbook::UsageText();
    return 0;
  }
  if (line.Exports()) return kelvane::app::RunHeadlessExports(line, std::cout, std::cerr);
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The command line is read before any application object is made: help,
  // errors and the exports need no display.
  CommandLine line;
  if (!HasQtOptions(args)) {
    if (std::optional<int> status = ParseOrTell(args, &line)) return *status;
    if (line.help) {
      std::cout << kelvane::logbook::UsageText();
      return 0;
    }
  }
  if (line.Exports()) {
    // No window and no display: a core application reads and writes images.
    QCoreApplication app(argc, argv);
    return kelvane::app::RunHeadlessExports(line, std::cout, std::cerr);
  }
  return RunWindow(argc, argv);
}
