// The help viewer: shows a help file (HTML) at its contents page in a
// window of its own. The help file is looked up as given (relative to the
// working directory); when it is not there, the copy built into the
// program is shown.
#pragma once

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace kelvane::app {

class HelpWindow : public QDialog {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  // Shows `help_file` at its contents page; returns the path shown.
  QString ShowContents(const QString& help_file);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

// The resource path of the built-in help file.
inline const char kBuiltInHelp[] = ":/help/kelvane.HLP";

}  // namespace kelvane::app
