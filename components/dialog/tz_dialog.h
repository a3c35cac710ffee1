// The engine's own message dialog, built at run time: a text (";" breaks
// lines) with an optional icon and picture and a row of buttons named by
// the caller (DialogMessage), or one line of input (DialogInput).
//
// Tests answer the dialog through SetDialogAnswerer: the answerer gets the
// fully built form instead of the modal loop and ends it like a user would
// (clicking a button, pressing keys, or form.done(n)); the result is the
// form's result afterwards.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kelvane {

// The dialog's settings (set at start-up by InitDialogDefaults).
struct DialogSettings {
  std::string PictureFile;        // shown at the right when the file exists
  std::string DefaultTitle;       // used for an empty title
  bool FontSet = false;           // false: "System", 11 pixels, bold
  std::string FontName;           // empty: keep the family
  int FontSize = 0;               // points; 0: keep the size
  bool FontBold = false;          // style of a set font
  uint32_t TextColor = 0x000000;  // 0xRRGGBB
  uint32_t BackColor = 0xC0C0C0;  // silver
  uint32_t ButtonTextColor = 0x000000;
  bool Beep = true;
  // The usable screen area; a width or height of 0 takes the screen's.
  int ScreenLeft = 0, ScreenTop = 0, ScreenWidth = 0, ScreenHeight = 0;
};
DialogSettings& DialogDefaults();
// Start-up: the values above, the screen area of the primary screen.
void InitDialogDefaults();

class TDialogForm : public QDialog {
  Q_OBJECT
 public:
  // Builds the dialog. input: one edit box with `value`, buttons
  // "&Ok &Cancel"; otherwise the buttons of `buttons` ("&Ok" when empty).
  TDialogForm(bool input, const std::string& title, char icon, const std::string& text,
              const std::string& buttons, const std::string& value);

  QLabel* MessageLabel() const { return message_; }
  QLabel* IconLabel() const { return icon_label_; }
  QLabel* PictureLabel() const { return picture_; }
  QLineEdit* Edit() const { return edit_; }
  const std::vector<QPushButton*>& Buttons() const { return buttons_; }
  char IconLetter() const { return icon_letter_; }
  bool HasCaptionBar() const { return has_caption_; }
  // The hot letter of the button whose position is `result` (1, 2, ...),
  // upper case; 0 for none.
  char LetterOf(int result) const;

 public slots:
  // With an empty title the window gets a thin frame and no caption bar.
  void CreateParams();
  // Enter in the input box presses the first button.
  void HandleEnterKey();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::vector<QPushButton*> buttons_;
  std::vector<std::string> words_;
  QLabel* message_ = nullptr;
  QLabel* icon_label_ = nullptr;
  QLabel* picture_ = nullptr;
  QLineEdit* edit_ = nullptr;
  char icon_letter_ = 0;
  bool has_caption_ = true;
};

// How the dialog turns its std::string texts into Qt text and back; UTF-8
// by default (the window converts the table's code-page bytes itself).
struct DialogTextCodec {
  std::function<QString(const std::string&)> ToQt;
  std::function<std::string(const QString&)> FromQt;
};
void SetDialogTextCodec(DialogTextCodec codec);

using DialogAnswerer = std::function<void(TDialogForm& form)>;
// Installs (or, with an empty function, removes) the answerer.
void SetDialogAnswerer(DialogAnswerer answerer);

// Shows the message; the upper-case hot letter of the button pressed ("Yes
// No" gives 'Y' or 'N', the default button 'O'); 0 when none was pressed.
char DialogMessage(const std::string& title, char icon, const std::string& text,
                   const std::string& buttons);
// Asks for one line; true when confirmed with OK (or Enter), the value
// then holds the typed text cut to max_length characters.
bool DialogInput(const std::string& title, char icon, const std::string& prompt, std::string& value,
                 int max_length);

// Connects the component layer's messages and sounds to Qt: a plain
// message box (no icon, one OK button) and QApplication::beep.
void InstallDialogUi();

}  // namespace kelvane
