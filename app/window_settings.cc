/*
 * Keeps a few named values in one QSettings object in INI format, opened by the constructor.
 * Getters look a value up on each call and give an empty or false result when its key is absent.
 * Setters sync right after storing, so a change reaches the file without waiting for the object's
 * end.
 */
#include "app/window_settings.h"

#include <QSettings>

namespace kelvane::app {
namespace {

// The part before the slash becomes the INI section; a renamed key would no longer find the values
// already stored.
const char kPictureFolder[] = "pictures/folder";
const char kToldBesideLog[] = "pictures/toldBesideLog";
const char kGeometry[] = "window/geometry";
const char kActualSize[] = "view/pictureActualSize";
const char kNightView[] = "view/night";

}  // namespace

WindowSettings::WindowSettings(const QString& file)
    : settings_(file.isEmpty()
                    ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  "kelvane", "kelvane")
                    : std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
WindowSettings::~WindowSettings() = default;

QString WindowSettings::PictureFolder() const {
  return settings_->value(kPictureFolder).toString();
}

void WindowSettings::SetPictureFolder(const QString& dir) {
  settings_->setValue(kPictureFolder, dir);
  settings_->sync();
}

bool WindowSettings::ToldPicturesBesideLog() const {
  return settings_->value(kToldBesideLog, false).toBool();
}

void WindowSettings::SetToldPicturesBesideLog() {
  settings_->setValue(kToldBesideLog, true);
  settings_->sync();
}

QByteArray WindowSettings::Geometry() const {
  return settings_->value(kGeometry).toByteArray();
}

void WindowSettings::SetGeometry(const QByteArray& geometry) {
  settings_->setValue(kGeometry, geometry);
  settings_->sync();
}

bool WindowSettings::PictureActualSize() const {
  return settings_->value(kActualSize, false).toBool();
}

void WindowSettings::SetPictureActualSize(bool on) {
  settings_->setValue(kActualSize, on);
  settings_->sync();
}

bool WindowSettings::NightView() const {
  return settings_->value(kNightView, false).toBool();
}

void WindowSettings::SetNightView(bool on) {
  settings_->setValue(kNightView, on);
  settings_->sync();
}

}  // namespace kelvane::app
