// The window's View menu and the view kept between runs: its geometry,
// the picture 1:1 or fitted, and the night view with the form's own
// colours darkened and every other window of the program dark too.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "app/form_colours.h"
#include "app/lead_bitmap.h"
#include "app/main_window.h"
#include "app/tz_edit.h"
#include "app/window_settings.h"

namespace kelvane::app {
namespace {

// The application's palette before any night view.
const QPalette& DayApplicationPalette() {
  static const QPalette day = QApplication::palette();
  return day;
}

void SetApplicationPalette(const QPalette& palette) {
  QApplication::setPalette(palette);
  // Windows not shown yet (the about box, the help) hear of it only when
  // told.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    QEvent changed(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(w, &changed);
  }
}

}  // namespace

void TForm1::BuildViewMenu() {
  view_settings_ = std::make_unique<WindowSettings>(options_.settings_file);
  // By day, whatever an earlier window of the program left.
  SetApplicationPalette(DayApplicationPalette());
  day_palette_ = palette();
  ViewMenu = menuBar()->addMenu("&View");
  ViewMenu->setObjectName("ViewMenu");
  NightView = ViewMenu->addAction("Night View");
  NightView->setObjectName("NightView");
  NightView->setCheckable(true);
  connect(NightView, &QAction::toggled, this, [this](bool on) {
    ApplyColours(on);
    view_settings_->SetNightView(on);
  });
  QAction* actual = ViewMenu->addAction("Picture 1:1");
  actual->setObjectName("PictureActualSize");
  actual->setCheckable(true);
  connect(actual, &QAction::toggled, ActualSize, &QToolButton::setChecked);
  connect(ActualSize, &QToolButton::toggled, actual, &QAction::setChecked);
  QAction* full = ViewMenu->addAction("Full Screen\tF11");
  full->setObjectName("FullScreenView");
  connect(full, &QAction::triggered, this, &TForm1::ShowPictureFullScreen);
  ApplyColours(false);
}

void TForm1::RestoreView() {
  QByteArray geometry = view_settings_->Geometry();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
  ActualSize->setChecked(view_settings_->PictureActualSize());
  // A stored true fires toggled and so applies the night colours; a stored false leaves the
  // unchecked action and the day colours as they are.
  NightView->setChecked(view_settings_->NightView());
}

void TForm1::SaveView() {
  if (!view_settings_) return;
  view_settings_->SetGeometry(saveGeometry());
  // The night view is not stored here because its toggle does so at once.
  view_settings_->SetPictureActualSize(LEADBitmap1->ActualSize());
}

void TForm1::ApplyColours(bool night) {
  const FormColours c = night ? NightColours() : DayColours();
  // The other windows (the about box, the help, message boxes and file
  // dialogs) are no children of this one's palette: they darken through
  // the application's.
  SetApplicationPalette(night ? NightPalette() : DayApplicationPalette());
  setPalette(night ? NightPalette() : day_palette_);
  QPalette panel = Panel1->palette();
  panel.setColor(QPalette::Window, c.panel);
  panel.setColor(QPalette::WindowText, c.panel_text);
  Panel1->setPalette(panel);
  for (TTzEdit* e : {TzEdit1, TzEdit3, TzEdit2, TzEdit4, TzEdit12, TzEdit13, TzEdit8, TzEdit10}) {
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, c.edit_text);
    e->setPalette(pal);
    e->SetBaseColours(c.edit, c.edit_focused);
  }
  QPalette name = Label16->palette();
  name.setColor(QPalette::Window, c.name);
  name.setColor(QPalette::WindowText, c.name_text);
  Label16->setPalette(name);
  QPalette count = Label8->palette();
  count.setColor(QPalette::WindowText, c.count_text);
  Label8->setPalette(count);
  LEADBitmap1->SetBackground(c.picture);
}

}  // namespace kelvane::app
