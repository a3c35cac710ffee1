/*
 * Puts each question either to an installed answerer or to a real Qt dialog, and tracks whether
 * such a dialog is open or has just closed. The Ask functions open an OwnDialogScope first and
 * look for the answerer second, so both paths leave the same quiet period behind. The open count,
 * the quiet flag and its generation are plain globals without a lock, so dialogs must stay on the
 * GUI thread. The quiet period ends through a timer, which needs a running event loop, or at once
 * through EndOwnDialogQuietPeriod.
 */
#include "app/modal_seam.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace kelvane::app {
namespace {

// Built on first use and empty until SetModalAnswerer fills it; testing it as a bool tells whether
// an answerer is installed.
ModalAnswerer& Answerer() {
  static ModalAnswerer answerer;
  return answerer;
}

// A count, not a flag, because one dialog can open while another is still up.
int g_open_dialogs = 0;
// Raised at each closing, so that a timer can tell whether a later dialog has closed since it was
// started.
int g_quiet_generation = 0;
bool g_quiet = false;

// How long after one of our boxes closes an activation of the main window
// still counts as the window manager handing the focus back.
constexpr int kQuietPeriodMs = 400;

using DialogScope = OwnDialogScope;

// The first pattern's extension ("*.jpg" -> "jpg") of the filter entry
// that a save dialog had selected.
QString ExtensionOfNameFilter(const QString& name_filter) {
  // For "Jpeg (*.jpg *.JPG)" the "*." is at 7, the scan runs from 9 to the space at 12, and the
  // result is "jpg". A pattern such as "*.*" gives an empty text.
  int open = name_filter.indexOf("*.");
  if (open < 0) return {};
  int end = open + 2;
  while (end < name_filter.size() && name_filter[end].isLetterOrNumber()) ++end;
  return name_filter.mid(open + 2, end - open - 2).toLower();
}

}  // namespace

OwnDialogScope::OwnDialogScope() {
  ++g_open_dialogs;
}

OwnDialogScope::~OwnDialogScope() {
  --g_open_dialogs;
  g_quiet = true;
  // The timer keeps its own generation. If two dialogs close 100 ms apart, the first timer fires
  // at 400 ms, finds a newer generation and leaves the flag on; the second clears it at about 500
  // ms.
  int generation = ++g_quiet_generation;
  QTimer::singleShot(kQuietPeriodMs, [generation] {
    if (generation == g_quiet_generation) g_quiet = false;
  });
}

void SetModalAnswerer(ModalAnswerer answerer) {
  Answerer() = std::move(answerer);
}

QMessageBox::StandardButton AskMessage(QWidget* parent, QMessageBox::Icon icon,
                                       const QString& caption, const QString& text,
                                       QMessageBox::StandardButtons buttons) {
  DialogScope scope;
  if (Answerer()) {
    ModalQuestion q;
    q.kind = ModalKind::kMessage;
    q.icon = icon;
    q.caption = caption;
    q.text = text;
    q.buttons = buttons;
    return Answerer()(q).button;
  }
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setObjectName("KelvaneMessageBox");
  int result = box.exec();
  // With standard buttons, exec() returns the value of the button pressed, so the cast is exact.
  return static_cast<QMessageBox::StandardButton>(result);
}

QStringList QtNameFilters(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList out;
  // Titles and patterns come in pairs. A last title without a pattern is dropped, and an empty
  // filter gives an empty list.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      QString pattern = p.trimmed();
      patterns << pattern;
      // Adds a second spelling for file systems that tell upper from lower case. A pattern without
      // letters, such as "*", is listed once.
      if (pattern.toLower() != pattern)
        patterns << pattern.toLower();
      else if (pattern.toUpper() != pattern)
        patterns << pattern.toUpper();
    }
    // A title that names its patterns already ("Jpeg  (*.jpg)") shows them once.
    QString title = parts[i];
    title.remove(QRegularExpression("\\s*\\([^)]*\\)\\s*$"));
    // The two-argument arg() fills both places in one pass, so a "%1" inside a title is not
    // replaced again.
    out << QString("%1 (%2)").arg(title.trimmed(), patterns.join(' '));
  }
  return out;
}

// What a test's answerer gives for a file or folder question.
static ModalAnswer AnsweredFile(ModalKind kind, const QString& caption, const QString& directory,
                                const QString& filter) {
  ModalQuestion q;
  q.kind = kind;
  q.caption = caption;
  q.directory = directory;
  q.filter = filter;
  // Callers test Answerer() first; calling an empty std::function would throw.
  return Answerer()(q);
}

// The files chosen in a file-open dialog (one or several by `mode`).
static QStringList OpenDialogFiles(QWidget* parent, const char* name, const QString& caption,
                                   const QString& directory, const QString& filter,
                                   QFileDialog::FileMode mode) {
  QFileDialog dialog(parent, caption, directory);
  dialog.setObjectName(name);
  dialog.setFileMode(mode);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList filters = QtNameFilters(filter);
  // Added for opening only: AskSaveFile takes a missing extension from the selected filter, and
  // this entry has none to give.
  filters << "All files (*)";
  dialog.setNameFilters(filters);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.selectedFiles();
}

QString AskOpenFile(QWidget* parent, const QString& caption, const QString& directory,
                    const QString& filter) {
  DialogScope scope;
  if (Answerer()) return AnsweredFile(ModalKind::kOpenFile, caption, directory, filter).file;
  QStringList files =
      OpenDialogFiles(parent, "OpenDialog1", caption, directory, filter, QFileDialog::ExistingFile);
  return files.isEmpty() ? QString() : files.front();
}

QString AskSaveFile(QWidget* parent, const QString& caption, const QString& directory,
                    const QString& filter) {
  DialogScope scope;
  // The answerer's name is returned as it is; the extension step below applies to the real dialog
  // only.
  if (Answerer()) return AnsweredFile(ModalKind::kSaveFile, caption, directory, filter).file;
  QFileDialog dialog(parent, caption, directory);
  dialog.setObjectName("SaveDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters = QtNameFilters(filter);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  QString file = dialog.selectedFiles().front();
  // A name typed without extension gets the one of the selected filter.
  if (QFileInfo(file).suffix().isEmpty()) {
    // "photo" with the Jpeg filter selected becomes "photo.jpg", while "photo.v2" already has a
    // suffix and stays.
    QString ext = ExtensionOfNameFilter(dialog.selectedNameFilter());
    if (!ext.isEmpty()) file += "." + ext;
  }
  return file;
}

QStringList AskOpenFiles(QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter) {
  DialogScope scope;
  if (Answerer()) return AnsweredFile(ModalKind::kOpenFiles, caption, directory, filter).files;
  return OpenDialogFiles(parent, "ImportFilesDialog", caption, directory, filter,
                         QFileDialog::ExistingFiles);
}

bool AnswerForTest(const ModalQuestion& question, ModalAnswer* answer) {
  // Leaves *answer untouched when there is no answerer. No scope is opened here, so this call
  // alone starts no quiet period.
  if (!Answerer()) return false;
  *answer = Answerer()(question);
  return true;
}

QString AskDirectory(QWidget* parent, const QString& caption, const QString& directory) {
  DialogScope scope;
  if (Answerer()) return AnsweredFile(ModalKind::kDirectory, caption, directory, {}).file;
  return QFileDialog::getExistingDirectory(parent, caption, directory);
}

bool ReturningFromOwnDialog() {
  return g_open_dialogs > 0 || g_quiet;
}

void EndOwnDialogQuietPeriod() {
  // Makes the pending timer stale, so it does nothing when it fires.
  ++g_quiet_generation;
  g_quiet = false;
}

}  // namespace kelvane::app
