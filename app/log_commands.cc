/*
 * Builds the Log menu and runs its commands on the form's table, folders and settings. The exports
 * share one path: ask for a target, leave on an empty answer, read the entries, then write them
 * and report a failure in a message box. The gallery is made on the first request and then kept.
 * It draws its records from a reader function that hands them over slice by slice, and while it is
 * hidden, changes to the log are not passed on to it.
 */
#include "app/log_commands.h"

#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "app/button_rows.h"
#include "app/gallery_export.h"
#include "app/gallery_view.h"
#include "app/headless_export.h"
#include "app/log_entries.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/picture_files.h"
#include "app/picture_import.h"
#include "app/pictures.h"
#include "app/window_settings.h"
#include "components/tz_dbf.h"
#include "logbook/adif_writer.h"
#include "logbook/csv_writer.h"
#include "logbook/file_output.h"
#include "logbook/picture_folder.h"

namespace kelvane::app {

// The form must already have its options, menu bar, Panel3, BitBtn6, PopupMenu1 and ComboBox1 when
// this runs, because the settings file is taken from the options and the commands are attached to
// those controls here.
LogCommands::LogCommands(TForm1* form)
    : QObject(form),
      form_(form),
      settings_(std::make_unique<WindowSettings>(form->Options().settings_file)) {
  LogMenu = form->menuBar()->addMenu("&Log");
  LogMenu->setObjectName("LogMenu");
  // Serves only handlers that are members of this class. The import actions are connected by hand
  // below because their receiver is the PictureImport object.
  auto add = [this](const char* name, const QString& caption, void (LogCommands::*handler)()) {
    QAction* a = LogMenu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  PictureFolderAction = add("PictureFolder", "Picture Folder...", &LogCommands::PictureFolderClick);
  LogMenu->addSeparator();
  Import = new PictureImport(form);
  ImportFilesAction = LogMenu->addAction("Import Pictures...");
  ImportFilesAction->setObjectName("ImportPictures");
  ImportFilesAction->setShortcut(QKeySequence("Ctrl+Shift+I"));
  connect(ImportFilesAction, &QAction::triggered, Import, &PictureImport::ImportFilesClick);
  ImportFolderAction = LogMenu->addAction("Import Folder...");
  ImportFolderAction->setObjectName("ImportFolder");
  connect(ImportFolderAction, &QAction::triggered, Import, &PictureImport::ImportFolderClick);
  WatchFolderAction = LogMenu->addAction("Watch Import Folder");
  WatchFolderAction->setObjectName("WatchFolder");
  WatchFolderAction->setCheckable(true);
  // Turning the watch on can fail, for example when no folder is set after the folder import was
  // offered, so Watching() is asked afterwards and the check mark is taken back if it says no.
  // Unchecking emits toggled again from inside this handler; that nested call has `on` false,
  // switches the watch off and goes no further.
  connect(WatchFolderAction, &QAction::toggled, Import, [this](bool on) {
    if (on && Import->WatchedFolder().isEmpty()) Import->ImportFolderClick();
    Import->SetWatching(on);
    if (on && !Import->Watching()) WatchFolderAction->setChecked(false);
  });
  // The import as a button of the command panel and an item of the
  // context menu, as the form's other commands are.
  ImportButton = new QPushButton(form->Panel3);
  ImportButton->setObjectName("ImportButton");
  ImportButton->setIcon(GlyphIcon(Glyph::kImport, 22));
  ImportButton->setIconSize(QSize(22, 22));
  ImportButton->setToolTip("Import Received Pictures (Ctrl+Shift+I)");
  ImportButton->setFixedSize(form->BitBtn6->size());
  // Among the picture commands, after Find File Name.
  if (auto* rows = dynamic_cast<ButtonRowsLayout*>(form->Panel3->layout()))
    rows->InsertWidget(rows->indexOf(form->BitBtn6) + 1, ImportButton);
  // The button and the context menu item trigger the menu's action instead of calling the import,
  // so a single connection decides what an import does.
  connect(ImportButton, &QPushButton::clicked, ImportFilesAction, &QAction::trigger);
  QAction* item = form->PopupMenu1->addAction("Import Pictures");
  item->setObjectName("ImportPicturesItem");
  connect(item, &QAction::triggered, ImportFilesAction, &QAction::trigger);
  GalleryAction = add("Gallery", "Gallery", &LogCommands::GalleryClick);
  GalleryAction->setShortcut(QKeySequence("Ctrl+G"));
  // An open gallery follows the table filter (the window has applied it
  // by the time this runs).
  connect(form->ComboBox1, &QComboBox::currentTextChanged, this, [this] {
    // A hidden gallery can be skipped because GalleryClick refills it before showing it.
    if (Gallery && Gallery->isVisible()) RefillGallery();
  });
  LogMenu->addSeparator();
  ExportAdifAction = add("ExportAdif", "Export ADIF...", &LogCommands::ExportAdifClick);
  ExportCsvAction = add("ExportCsv", "Export CSV...", &LogCommands::ExportCsvClick);
  ExportGalleryAction = add("ExportGallery", "Export Gallery...", &LogCommands::ExportGalleryClick);
}

// Defined here, where WindowSettings is a complete type; the header only declares it, and the
// unique_ptr cannot delete an incomplete type.
LogCommands::~LogCommands() = default;

// Hands over four folders: the one from the options, the stored setting, the program's own and the
// log's. The result's beside_log flag decides whether the user is told.
QString LogCommands::StartPictureFolder(const QString& program_dir) {
  const Form1Options& o = form_->Options();
  logbook::PictureFolder chosen = logbook::ChoosePictureFolder(
      {o.pictures_dir.toStdString(), settings_->PictureFolder().toStdString(),
       program_dir.toStdString(), form_->LogDir.toStdString()});
  QString dir = QString::fromStdString(chosen.dir);
  if (chosen.beside_log && !settings_->ToldPicturesBesideLog()) {
    // Recorded before the message is shown, so a run that ends before the box appears does not
    // lead to a second telling.
    settings_->SetToldPicturesBesideLog();
    QString text = QString(
                       "Kelvane cannot write into its own folder %1, so it keeps the pictures "
                       "beside the log, in %2. You can choose another picture folder with "
                       "Log > Picture Folder.")
                       .arg(program_dir, dir);
    // The box waits until the event loop runs, so the caller gets its folder without being held up
    // by a modal dialog. The text is captured by value because the local is gone by then, and with
    // the form as context the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, form_, [this, text] {
      AskMessage(form_, QMessageBox::Information, "Kelvane", text, QMessageBox::Ok);
    });
  }
  return dir;
}

void LogCommands::PictureFolderClick() {
  QString dir = AskDirectory(form_, "Picture Folder", form_->ProgramDir);
  if (dir.isEmpty()) return;
  settings_->SetPictureFolder(dir);
  // ProgramDir and the working directory have to change together: the gallery builds its paths
  // from the first, while a relative name given to LoadPicture is resolved against the second.
  form_->ProgramDir = QString::fromStdString(logbook::WithSlash(dir.toStdString()));
  QDir::setCurrent(form_->ProgramDir);
  form_->BitBtn12Click();
}

void LogCommands::GalleryClick() {
  if (!Gallery) {
    // ThumbnailCache is read only at this point, so it must be set before the gallery is first
    // opened; a later change does not reach the existing view.
    Gallery =
        new GalleryView(form_, ThumbnailCache.isEmpty() ? DefaultThumbnailCache() : ThumbnailCache,
                        [this](int32_t recno) { return form_->GoToRecord(recno); });
  }
  RefillGallery();
  Gallery->show();
  Gallery->raise();
}

void LogCommands::RecordsRenumbered() {
  if (Gallery && Gallery->isVisible()) RefillGallery();
}

void LogCommands::RecordsChanged() {
  if (Gallery && Gallery->isVisible()) Gallery->Refresh(GalleryReader());
}

void LogCommands::RefillGallery() {
  Gallery->Fill(GalleryReader());
}

// The returned function appends one slice of items per call and returns true while more may
// follow. The position sits behind a shared_ptr so that copies of the std::function continue from
// the same place; each call of GalleryReader starts again at 0. With 300 records the slices visit
// 128, 128 and 44, and the calls return true, true and false. A slice of deleted records adds no
// items yet can still return true.
std::function<bool(std::vector<GalleryModel::Item>&)> LogCommands::GalleryReader() {
  // Each slice goes on after the last record the one before it visited.
  auto after = std::make_shared<int32_t>(0);
  return [this, after](std::vector<GalleryView::Item>& items) {
    EntrySlice slice = ReadEntrySlice(form_->TzDbf1()->OwnArea(), *after, kGallerySliceRecords);
    *after = slice.last;
    for (const NumberedEntry& n : slice.entries) {
      const logbook::LogEntry& e = n.entry;
      QString caption = QString::fromStdString(e.call.empty() ? e.pixname : e.call);
      items.push_back(
          {n.recno, caption, PicturePath(form_->ProgramDir, QString::fromStdString(e.pixname))});
    }
    return !slice.end;
  };
}

void LogCommands::TellFailure(const QString& text) {
  AskMessage(form_, QMessageBox::Critical, "Kelvane", text, QMessageBox::Ok);
}

// The bytes arrive complete, so the log has been read before the file is touched. A target that
// ExportFileProblem objects to is reported and left before the write is tried.
void LogCommands::WriteExport(const QString& file, const std::string& bytes) {
  if (std::string problem = ExportFileProblem(file.toStdString(), form_->LogDir);
      !problem.empty()) {
    TellFailure(QString::fromStdString("The export failed: cannot write " + file.toStdString() +
                                       ": " + problem));
    return;
  }
  // A nonzero code means failure; zero ends the export without a message.
  if (uint16_t rc = logbook::WriteWholeFile(file.toStdString(), bytes))
    TellFailure(QString::fromStdString("The export failed: " +
                                       logbook::WriteFailure(file.toStdString(), rc)));
}

void LogCommands::ExportAdifClick() {
  QString file = AskSaveFile(form_, "Export ADIF", form_->LogDir, "ADIF (*.adi)|*.adi");
  if (file.isEmpty()) return;
  WriteExport(file,
              logbook::AdifText(ReadLogEntries(form_->TzDbf1()->OwnArea()), AdifTimestampNow()));
}

void LogCommands::ExportCsvClick() {
  QString file = AskSaveFile(form_, "Export CSV", form_->LogDir, "CSV (*.csv)|*.csv");
  if (file.isEmpty()) return;
  WriteExport(file, logbook::CsvText(ReadLogEntries(form_->TzDbf1()->OwnArea())));
}

// Does not go through WriteExport, since the target is a folder: ExportGallery does the writing
// itself and fills `error` when it returns false.
void LogCommands::ExportGalleryClick() {
  QString dir = AskDirectory(form_, "Export Gallery", form_->LogDir);
  if (dir.isEmpty()) return;
  QString error;
  if (!ExportGallery(ReadLogEntries(form_->TzDbf1()->OwnArea()), form_->ProgramDir, dir, &error))
    TellFailure("The export failed: " + error);
}

}  // namespace kelvane::app
