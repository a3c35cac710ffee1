/*
 * Opens the log without a window, reads its entries once and passes them to each export the
 * command line asks for. The engine and component layer are started before the table is made, and
 * error boxes are turned off so that failures end up on `err`. A failed export does not keep the
 * others from running; it only turns the exit status to 1. Failing to find or open the log ends
 * the run before anything is written.
 */
#include "app/headless_export.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <ostream>

#include "app/gallery_export.h"
#include "app/log_entries.h"
#include "app/log_table.h"
#include "app/picture_files.h"
#include "app/window_settings.h"
#include "components/session.h"
#include "engine/base/errors.h"
#include "engine/startup.h"
#include "logbook/adif_writer.h"
#include "logbook/csv_writer.h"
#include "logbook/file_output.h"
#include "logbook/picture_folder.h"

namespace kelvane::app {

std::string ExportFileProblem(const std::string& path, const QString& log_dir) {
  QFileInfo info(QString::fromStdString(path));
  if (info.isDir()) return "it is a folder; give the name of a file";
  if (!info.absoluteDir().exists())
    return "the folder " + info.absolutePath().toStdString() + " does not exist";
  if (!info.exists()) return {};
  for (const char* own : {"vestra.dbf", "call.ndx"}) {
    QString file = PicturePath(log_dir, own);  // whatever its letter case
    // Canonical paths are compared, so a symbolic link or a roundabout relative path to a log file
    // is recognized too.
    if (!file.isEmpty() && QFileInfo(file).canonicalFilePath() == info.canonicalFilePath())
      return "it is a file of the log itself; give another name";
  }
  return {};
}

std::string AdifTimestampNow() {
  return QDateTime::currentDateTimeUtc().toString("yyyyMMdd HHmmss").toStdString();
}

int RunHeadlessExports(const logbook::CommandLine& line, std::ostream& out, std::ostream& err,
                       const QString& settings_file) {
  QString log_dir =
      line.log_dir.empty() ? QDir::currentPath() : QString::fromStdString(line.log_dir);
  if (PicturePath(log_dir, "vestra.dbf").isEmpty()) {
    err << "kelvane: there is no log (vestra.dbf) in " << log_dir.toStdString() << "\n";
    return 2;
  }
  kelvane::StartEngine();
  kelvane::InitComponentLayer();
  // Errors are reported here, not through a box that ends the program.
  DisableShowErrors();
  QString old_dir = QDir::currentPath();
  // LoadLogTable() is given no folder, so the log's folder is the working directory while it runs.
  QDir::setCurrent(log_dir);
  std::unique_ptr<TTzDbf> log = MakeLogTable();
  LoadLogTable(*log);
  // Put back before any export, so that relative export paths, and a relative log_dir, count from
  // the folder the program was started in.
  QDir::setCurrent(old_dir);
  if (ErrorCode() != 0 || !log->Opened()) {
    // A table that did not open without leaving an error code is reported as code 2. The status
    // returned falls back to 1, so a failure never exits with 0.
    uint16_t code = ErrorCode() ? ErrorCode() : 2;
    err << "kelvane: cannot open the log: " << FatalMessageText(code, TakeErrText()) << "\n";
    return ExitStatusFor(code) ? ExitStatusFor(code) : 1;
  }
  std::vector<logbook::LogEntry> entries = ReadLogEntries(log->OwnArea());

  auto write = [&](const std::string& path, const std::string& bytes) {
    if (path == logbook::kStandardOutput) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // Flushed before the stream is tested, so that a failure to pass on buffered bytes is
      // noticed here.
      out.flush();
      if (!out) err << "kelvane: cannot write to standard output\n";
      return static_cast<bool>(out);
    }
    if (std::string problem = ExportFileProblem(path, log_dir); !problem.empty()) {
      err << "kelvane: cannot write " << path << ": " << problem << "\n";
      return false;
    }
    uint16_t rc = logbook::WriteWholeFile(path, bytes);
    if (rc) err << "kelvane: " << logbook::WriteFailure(path, rc) << "\n";
    return rc == 0;
  };
  bool ok = true;
  if (!line.export_adif.empty())
    ok = write(line.export_adif, logbook::AdifText(entries, AdifTimestampNow())) && ok;
  // write() stands before `&& ok`: the other way round, a failed ADIF export would skip this one.
  if (!line.export_csv.empty()) ok = write(line.export_csv, logbook::CsvText(entries)) && ok;
  if (!line.export_gallery.empty()) {
    WindowSettings settings(settings_file);
    logbook::PictureFolder pictures = logbook::ChoosePictureFolder(
        {line.pictures_dir, settings.PictureFolder().toStdString(),
         QCoreApplication::applicationDirPath().toStdString(), log_dir.toStdString()});
    QString error;
    int missing = 0;
    // Missing pictures only bring a message; the status stays as it was, unlike when the export
    // itself fails.
    if (!ExportGallery(entries, QString::fromStdString(pictures.dir),
                       QString::fromStdString(line.export_gallery), &error, &missing)) {
      err << "kelvane: " << error.toStdString() << "\n";
      ok = false;
    } else if (missing > 0) {
      // Written all the same; the user may have named the wrong folder.
      err << "kelvane: " << missing << " of the pictures the log names are not in " << pictures.dir
          << "; the gallery shows their records without a picture\n";
    }
  }
  log.reset();
  return ok ? 0 : 1;
}

}  // namespace kelvane::app
