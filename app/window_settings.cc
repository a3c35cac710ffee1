/*
 * Keeps each setting as a key in one QSettings object that all the methods share. Every setter
 * ends with sync(), so a change reaches the file at once and does not wait for the object's end. A
 * key never written reads as empty, zero or false. The draft is a group of keys, replaced or
 * removed as a whole.
 */
#include "app/window_settings.h"

#include <QSettings>

namespace kelvane::app {
namespace {

// The part before the slash becomes the section of the INI file. Renaming a key loses the value
// users have kept under the old name.
const char kPictureFolder[] = "pictures/folder";
const char kToldBesideLog[] = "pictures/toldBesideLog";
const char kGeometry[] = "window/geometry";
const char kActualSize[] = "view/pictureActualSize";
const char kNightView[] = "view/night";
const char kDraft[] = "draft";

}  // namespace

WindowSettings::WindowSettings(const QString& file)
    : settings_(file.isEmpty()
                    ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  "kelvane", "kelvane")
                    : std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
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

TypingDraft WindowSettings::Draft() const {
  TypingDraft draft;
  // The group prefixes every key until endGroup(); left open, it would turn a later "view/night"
  // into "draft/view/night".
  settings_->beginGroup(kDraft);
  draft.log = settings_->value("log").toString();
  draft.recno = settings_->value("record", 0).toInt();
  draft.call = settings_->value("call").toString();
  // The count is the stored "size" of the array, 0 when no draft was kept, so the loop then adds
  // no fields.
  int count = settings_->beginReadArray("fields");
  for (int i = 0; i < count; ++i) {
    settings_->setArrayIndex(i);
    draft.fields.emplace_back(settings_->value("name").toString(),
                              settings_->value("text").toString());
  }
  settings_->endArray();
  settings_->endGroup();
  return draft;
}

void WindowSettings::SetDraft(const TypingDraft& draft) {
  // Removed before the group is opened, since keys are taken relative to it. Without this, a draft
  // of one field after one of three would leave the entries fields/2 and fields/3 in the file.
  settings_->remove(kDraft);
  settings_->beginGroup(kDraft);
  settings_->setValue("log", draft.log);
  settings_->setValue("record", draft.recno);
  settings_->setValue("call", draft.call);
  settings_->beginWriteArray("fields", static_cast<int>(draft.fields.size()));
  for (size_t i = 0; i < draft.fields.size(); ++i) {
    settings_->setArrayIndex(static_cast<int>(i));
    settings_->setValue("name", draft.fields[i].first);
    settings_->setValue("text", draft.fields[i].second);
  }
  settings_->endArray();
  settings_->endGroup();
  settings_->sync();
}

void WindowSettings::ClearDraft() {
  settings_->remove(kDraft);
  settings_->sync();
}

}  // namespace kelvane::app
