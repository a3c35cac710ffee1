/*
 * Gives the engine a function that shows its fatal error text, converted from code page 437, in a
 * critical message box over the active window.
 */
#include "app/fatal_display.h"

#include <QApplication>
#include <QWidget>

#include "app/cp437.h"
#include "app/modal_seam.h"
#include "engine/base/errors.h"

namespace kelvane::app {
namespace {

void ShowHalt(const std::string& message) {
  QWidget* parent = QApplication::activeWindow();
  AskMessage(parent, QMessageBox::Critical, kHaltCaption, FromCp437(message), QMessageBox::Ok);
}

}  // namespace

void InstallFatalDisplay() {
  kelvane::SetFatalDisplay(&ShowHalt);
}

}  // namespace kelvane::app
