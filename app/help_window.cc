#include "app/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

// The built-in help lives in a resource of this static library; the
// linker keeps it only when it is named.
static void InitHelpResource() {
  Q_INIT_RESOURCE(kelvane);
}

namespace kelvane::app {

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
  InitHelpResource();
  setObjectName("HelpWindow");
  setWindowTitle("Kelvane Help");
  setModal(false);
  browser_->setObjectName("HelpViewer");
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(560, 480);
}

QString HelpWindow::ShowContents(const QString& help_file) {
  QString path = help_file;
  if (!QFileInfo(path).isFile()) path = kBuiltInHelp;
  QFile file(path);
  QString html;
  if (file.open(QIODevice::ReadOnly)) html = QString::fromUtf8(file.readAll());
  browser_->setHtml(html);
  browser_->scrollToAnchor("contents");
  show();
  raise();
  activateWindow();
  return path;
}

}  // namespace kelvane::app
