// The logbook window under test: a fresh directory as working directory
// and picture directory, the engine and the component layer started as
// the program starts them, every modal dialog answered from a script, and
// the engine's halt recorded instead of ending the test program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/fatal_display.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/tz_combo_box.h"
#include "app/tz_edit.h"
#include "app/tz_grid.h"
#include "components/component_errors.h"
#include "components/dialog/tz_dialog.h"
#include "components/session.h"
#include "components/tz_dbf.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/startup.h"
#include "tests/app/qt_app.h"
#include "tests/support/temp_dir.h"

namespace kelvane::app::testing {

// The fields of one record as the DBF file holds them (trailing blanks cut).
using DiskRecord = std::map<std::string, std::string>;

// Reads every record of a dBASE III file straight from its bytes: header
// length at 8, record length at 10, count at 4, field descriptors of 32
// bytes from 32 (name 0..10, type 11, length 16) up to the 0x0D mark.
inline std::vector<DiskRecord> ReadDbf(const std::string& path,
                                       std::vector<bool>* deleted = nullptr) {
  std::string b = kelvane::testing::ReadFileBytes(path);
  std::vector<DiskRecord> out;
  if (b.size() < 32) return out;
  auto u16 = [&](size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
  };
  uint32_t count = static_cast<uint8_t>(b[4]) | static_cast<uint8_t>(b[5]) << 8 |
                   static_cast<uint8_t>(b[6]) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(b[7])) << 24;
  size_t header = u16(8), rec_len = u16(10);
  // In shared use the header's count may lag behind the records written;
  // whole records in the file count.
  if (rec_len > 0 && b.size() > header)
    count = std::max<uint32_t>(count, (b.size() - header) / rec_len);
  struct F {
    std::string name;
    size_t off, len;
  };
  std::vector<F> fields;
  size_t off = 1;
  for (size_t at = 32; at + 32 <= header && b[at] != '\x0D'; at += 32) {
    std::string name(b.data() + at, 11);
    name = name.substr(0, name.find('\0'));
    size_t len = static_cast<uint8_t>(b[at + 16]);
    fields.push_back({name, off, len});
    off += len;
  }
  for (uint32_t r = 0; r < count && header + (r + 1) * rec_len <= b.size(); ++r) {
    const char* rec = b.data() + header + r * rec_len;
    DiskRecord d;
    for (const F& f : fields) {
      std::string v(rec + f.off, f.len);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      d[f.name] = v;
    }
    if (deleted) deleted->push_back(rec[0] == '*');
    out.push_back(d);
  }
  return out;
}

// One question the window asked and how it was answered.
struct Asked {
  ModalKind kind;
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
  QString filter;       // file dialogs
  QStringList choices;  // import: the pictures offered
};

class WindowTest : public ::testing::Test {
 protected:
  // Scripted answers to the window's own boxes and file dialogs, taken in
  // order. Unscripted "File Name does not exist" boxes are answered OK and
  // only counted; any other unscripted question fails the test.
  struct Answer {
    QString expect;  // part of the question's text ("" = any)
    QMessageBox::StandardButton button = QMessageBox::Ok;
    QString file;
    QStringList files;  // open files
    QString category;   // import
    // Import: picks the files chosen from the question (none: Cancel).
    std::function<QStringList(const ModalQuestion&)> choose;
  };
  // Scripted answers to the engine's message dialog (search).
  struct DialogStep {
    QString expect;    // part of the text shown
    QString input;     // input dialogs: text typed before OK
    char press = 'O';  // hot letter of the button pressed ('C' cancels an input)
  };

  void SetUp() override {
    EnsureApp();
    ASSERT_EQ(::getcwd(old_cwd_, sizeof old_cwd_), old_cwd_);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    kelvane::ResetEngine();
    kelvane::ResetComponentErrors();
    kelvane::StartEngine();
    kelvane::InitComponentLayer();
    InstallFatalDisplay();
    kelvane::InstallDialogUi();
    kelvane::InitDialogDefaults();
    kelvane::SetApplicationTitle("Kelvane");
    halts_ = &halt_log_;
    kelvane::SetHaltHook([](int status) { halts_->push_back(status); });
    SetModalAnswerer([this](const ModalQuestion& q) { return AnswerModal(q); });
    kelvane::SetDialogAnswerer([this](TDialogForm& form) { AnswerDialog(form); });
    EndOwnDialogQuietPeriod();
  }

  void TearDown() override {
    form_.reset();
    SetModalAnswerer(nullptr);
    kelvane::SetDialogAnswerer(nullptr);
    kelvane::SetHaltHook(nullptr);
    kelvane::SetFatalDisplay(nullptr);
    EXPECT_TRUE(halt_log_.empty()) << "the program would have halted: " << halt_text_.toStdString();
    EXPECT_TRUE(answers_.empty()) << answers_.size() << " scripted answers were not asked for";
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " dialog steps were not used";
    kelvane::ResetEngine();
    ::chdir(old_cwd_);
  }

  // The window, started in dir_ with its pictures in `program_dir` (dir_
  // when empty).
  TForm1& Open(const std::string& program_dir = "") {
    Form1Options options;
    options.program_dir = QString::fromStdString(program_dir.empty() ? dir_.path() : program_dir);
    return OpenWith(options);
  }
  // The window with these options; the settings file is the test's own
  // unless the options name one.
  TForm1& OpenWith(Form1Options options) {
    if (options.settings_file.isEmpty()) options.settings_file = SettingsFile();
    form_ = std::make_unique<TForm1>(options);
    form_->show();
    QApplication::processEvents();
    EndOwnDialogQuietPeriod();
    missing_boxes_ = 0;
    return *form_;
  }
  TForm1& F() { return *form_; }
  // The window's settings file of the test (never the user's).
  QString SettingsFile() const { return QString::fromStdString(settings_dir_.File("kelvane.ini")); }
  TTzDbf& Log() { return *form_->TzDbf1(); }

  // Adds a record through the LogTable (as the window's add and post do).
  void Seed(const std::map<std::string, std::string>& values) {
    TTzDbf& t = Log();
    t.ClearRecord();
    for (const auto& [field, value] : values) t.SetCField(field, value);
    ASSERT_TRUE(t.ALock());
    t.Append();
    t.UnLock();
    form_->TzGrid1->TableChanged();
  }
  // Records with these call signs, each with a picture of its own.
  void SeedCalls(std::initializer_list<const char*> calls) {
    for (const char* c : calls) {
      std::string pic = std::string(c) + ".BMP";
      if (!QFileInfo::exists(QString::fromStdString(dir_.File(pic)))) MakePicture(pic);
      Seed({{"CALL", c}, {"PIXNAME", pic}});
    }
    Log().GoTop();
  }
  // A picture file in the picture directory.
  void MakePicture(const std::string& name, int w = 64, int h = 48) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(10, 120, 200));
    QImageWriter writer(QString::fromStdString(dir_.File(name)));
    if (name.size() > 4 &&
        (name.substr(name.size() - 4) == ".BMP" || name.substr(name.size() - 4) == ".bmp"))
      writer.setFormat("BMP");
    else
      writer.setFormat("PNG");
    ASSERT_TRUE(writer.write(img));
  }

  std::string Current(const char* field) {
    std::string v = Log().GetField(field);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  }
  std::vector<DiskRecord> Disk() { return ReadDbf(dir_.File("vestra.dbf")); }

  void Script(Answer a) { answers_.push_back(std::move(a)); }
  void Step(DialogStep s) { steps_.push_back(std::move(s)); }
  // Types text as key presses; characters beyond ASCII come as key events
  // that carry only their text, as an input method delivers them.
  static void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClick(w, c.toLatin1());
      } else {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
      }
    }
  }
  void Click(QPushButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }

  ModalAnswer AnswerModal(const ModalQuestion& q) {
    asked_.push_back({q.kind, q.caption, q.text, q.icon, q.buttons, q.filter, q.choices});
    if (q.caption == kHaltCaption) halt_text_ = q.text;
    if (answers_.empty() ||
        (!answers_.front().expect.isEmpty() && !q.text.contains(answers_.front().expect))) {
      if (q.text == "File Name does not exist") {
        ++missing_boxes_;
        return {QMessageBox::Ok, {}};
      }
      if (q.caption != kHaltCaption)
        ADD_FAILURE() << "unexpected question: " << q.text.toStdString();
      return {q.kind == ModalKind::kMessage ? QMessageBox::No : QMessageBox::NoButton, {}};
    }
    Answer a = answers_.front();
    answers_.pop_front();
    return {a.button, a.file, a.choose ? a.choose(q) : a.files, a.category};
  }

  void AnswerDialog(TDialogForm& form) {
    QString text = form.MessageLabel() ? form.MessageLabel()->text() : QString();
    dialog_texts_.push_back(text);
    if (steps_.empty()) {
      ADD_FAILURE() << "unexpected dialog: " << text.toStdString();
      form.done(0);
      return;
    }
    DialogStep s = steps_.front();
    steps_.pop_front();
    EXPECT_TRUE(text.contains(s.expect)) << text.toStdString() << " / " << s.expect.toStdString();
    if (form.Edit() && !s.input.isNull()) form.Edit()->setText(s.input);
    for (size_t i = 0; i < form.Buttons().size(); ++i) {
      if (form.LetterOf(static_cast<int>(i + 1)) == s.press) {
        form.Buttons()[i]->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << s.press;
    form.done(0);
  }

  kelvane::testing::TempDir dir_;
  kelvane::testing::TempDir settings_dir_;
  std::unique_ptr<TForm1> form_;
  std::deque<Answer> answers_;
  std::deque<DialogStep> steps_;
  std::vector<Asked> asked_;
  std::vector<QString> dialog_texts_;
  int missing_boxes_ = 0;
  std::vector<int> halt_log_;
  QString halt_text_;
  static inline std::vector<int>* halts_ = nullptr;
  char old_cwd_[4096] = {};
};

}  // namespace kelvane::app::testing
