// The window's own settings, kept between runs in an INI file (by default
// the user's configuration folder, kelvane/kelvane.ini): the picture folder
// chosen in the window, whether the user was told that pictures are kept
// beside the log, the window's geometry and its view choices, and the
// typing kept as a draft when the program was asked to stop.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QSettings;

namespace kelvane::app {

// Typing that was not posted when the program was asked to stop: the
// fields typed (the field's name and the text as typed) and the record
// they belong to.
struct TypingDraft {
  QString log;                                      // the log's table file, absolute
  int32_t recno = 0;                                // the record typed into; 0 for a new record
  QString call;                                     // that record's call sign before the typing
  std::vector<std::pair<QString, QString>> fields;  // changed fields only
};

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
  // The draft kept at a stop (no fields when there is none).
  TypingDraft Draft() const;
  void SetDraft(const TypingDraft& draft);
  void ClearDraft();

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace kelvane::app
