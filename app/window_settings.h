// The window's own settings, kept between runs in an INI file (by default
// the user's configuration folder, kelvane/kelvane.ini): the picture folder
// chosen in the window, and whether the user was told that pictures are
// kept beside the log.
#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace kelvane::app {

class WindowSettings {
 public:
  // `file` empty: the user's configuration folder.
  explicit WindowSettings(const QString& file = {});
  ~WindowSettings();

  QString PictureFolder() const;
  void SetPictureFolder(const QString& dir);
  bool ToldPicturesBesideLog() const;
  void SetToldPicturesBesideLog();

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kelvane::app
