// The window's own settings, kept between runs in an INI file (by default
// the user's configuration folder, kelvane/kelvane.ini): the picture folder
// chosen in the window, whether the user was told that pictures are kept
// beside the log, the window's geometry and its view choices.
#pragma once

#include <QByteArray>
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
  // The window's geometry (empty when none was kept) and the view choices:
  // the picture 1:1 (else fitted), the night view.
  QByteArray Geometry() const;
  void SetGeometry(const QByteArray& geometry);
  bool PictureActualSize() const;
  void SetPictureActualSize(bool on);
  bool NightView() const;
  void SetNightView(bool on);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kelvane::app
