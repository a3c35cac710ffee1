// Every modal dialog of the window (message boxes, the file-open and
// file-save dialogs) goes through these functions, so that tests can
// answer them without a person: with an answerer installed, the question
// goes to it and no dialog is shown.
//
// The seam also knows when one of the window's own boxes has just closed:
// on a desktop the window manager activates the main window again at that
// moment, and the window must not take that for the user coming back
// (ReturningFromOwnDialog).
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace kelvane::app {

enum class ModalKind { kMessage, kOpenFile, kOpenFiles, kSaveFile, kDirectory, kImportChoice };

// One question put to the user.
struct ModalQuestion {
  ModalKind kind = ModalKind::kMessage;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString caption;
  QString text;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QString directory;    // file dialogs: the directory they open in
  QString filter;       // file dialogs: the filter text
  QStringList choices;  // import: the pictures offered
};

// The user's answer: the button pressed (message boxes) or the chosen full
// file name, empty for Cancel (file dialogs).
struct ModalAnswer {
  QMessageBox::StandardButton button = QMessageBox::NoButton;
  QString file;
  QStringList files;  // several files (open files, the pictures chosen to import)
  QString category;   // import: the category chosen
};

using ModalAnswerer = std::function<ModalAnswer(const ModalQuestion&)>;

// Installs (or, with an empty function, removes) the answerer.
void SetModalAnswerer(ModalAnswerer answerer);

// A message box; returns the button pressed (the Escape button when the
// box was closed otherwise).
QMessageBox::StandardButton AskMessage(QWidget* parent, QMessageBox::Icon icon,
                                       const QString& caption, const QString& text,
                                       QMessageBox::StandardButtons buttons);

// File dialogs with a filter in the form "Title|*.EXT|Title|*.EXT"; return
// the chosen full file name or an empty text for Cancel.
QString AskOpenFile(QWidget* parent, const QString& caption, const QString& directory,
                    const QString& filter);
QString AskSaveFile(QWidget* parent, const QString& caption, const QString& directory,
                    const QString& filter);

// A file-open dialog for several files; empty for Cancel.
QStringList AskOpenFiles(QWidget* parent, const QString& caption, const QString& directory,
                         const QString& filter);

// For dialogs of the window's own making: true, with the answer, when a
// test's answerer is installed (the dialog is then not shown).
bool AnswerForTest(const ModalQuestion& question, ModalAnswer* answer);

// A folder dialog; returns the chosen folder or an empty text for Cancel.
QString AskDirectory(QWidget* parent, const QString& caption, const QString& directory);

// Turns "Jpeg|*.JPG|Windows BitMaps|*.BMP" into the name filters of a Qt
// file dialog ("Jpeg (*.JPG *.jpg)", ...); patterns match in either case.
QStringList QtNameFilters(const QString& filter);

// Marks a modal dialog of the window that is not shown through this seam
// (the engine's message dialog) for the length of a scope, so that its
// closing counts like the seam's own.
class OwnDialogScope {
 public:
  OwnDialogScope();
  ~OwnDialogScope();
  OwnDialogScope(const OwnDialogScope&) = delete;
  OwnDialogScope& operator=(const OwnDialogScope&) = delete;
};

// True from the moment one of the seam's dialogs closes until the events
// it set off have been handled (a short quiet period), and while one is
// open.
bool ReturningFromOwnDialog();
// Ends the quiet period at once (tests use it to stand for time passing).
void EndOwnDialogQuietPeriod();

}  // namespace kelvane::app
