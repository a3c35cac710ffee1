#include "app/window_settings.h"

#include <QSettings>

namespace kelvane::app {
namespace {

const char kPictureFolder[] = "pictures/folder";
const char kToldBesideLog[] = "pictures/toldBesideLog";

}  // namespace

WindowSettings::WindowSettings(const QString& file)
    : settings_(file.isEmpty()
                    ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  "kelvane", "kelvane")
                    : std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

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

}  // namespace kelvane::app
