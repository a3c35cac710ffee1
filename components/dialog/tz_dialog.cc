/*
 * Builds a modal message or input dialog from measured text, placing each control by hand, and
 * reports the answer as the hot letter of the button pressed. DialogMessage and DialogInput
 * construct a TDialogForm, Run shows it or hands it to the installed answerer, and LetterOf turns
 * the numeric result into a letter. The settings, text codec and answerer are single objects
 * shared by all dialogs, so they must be set before a dialog is created. Within a form, words_ and
 * buttons_ run in step: result n stands for index n - 1 in both.
 */
#include "components/dialog/tz_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "components/component_errors.h"
#include "components/dialog/whole_glyph_line_edit.h"
#include "engine/base/conversions.h"

namespace kelvane {
namespace {

DialogAnswerer& Answerer() {
  static DialogAnswerer answerer;
  return answerer;
}

DialogTextCodec& Codec() {
  static DialogTextCodec codec;
  return codec;
}

QString ToQt(const std::string& s) {
  // Each direction falls back to UTF-8 by itself, so a codec with one function set still works for
  // the other.
  if (Codec().ToQt) return Codec().ToQt(s);
  return QString::fromUtf8(s.data(), static_cast<int>(s.size()));
}

std::string FromQt(const QString& s) {
  if (Codec().FromQt) return Codec().FromQt(s);
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

QColor Rgb(uint32_t v) {
  return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Splits at runs of blanks and yields no empty words: " &Yes  &No" gives "&Yes" and "&No".
// LetterOf relies on this when it reads w[0]. A button caption therefore can't contain a blank.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string WithoutAmpersands(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}

// The dialog's text with its line ends turned into ";" (the line break of
// this dialog) and the CENTERTEXT option removed.
std::string PrepareText(std::string text) {
  // The search runs on an upper-case copy of equal length, so the position found also fits the
  // original text. Only ASCII letters are folded, which keeps other bytes and the length
  // unchanged.
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  size_t at = upper.find(" CENTERTEXT");
  // 11 is the length of the option with its leading blank: "Done CENTERTEXT" becomes "Done".
  if (at != std::string::npos) text.erase(at, 11);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A CR and LF pair in either order is one break, so its second character is skipped. "a\r\nb"
    // gives "a;b", while "a\n\nb" gives "a;;b" and keeps the blank line.
    if ((c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ||
        (c == '\n' && i + 1 < text.size() && text[i + 1] == '\r')) {
      out += ';';
      ++i;
    } else if (c == '\n' || c == '\r') {
      out += ';';
    } else {
      out += c;
    }
  }
  return out;
}

QRect ScreenArea() {
  const DialogSettings& s = DialogDefaults();
  QRect screen(0, 0, 1024, 768);
  // The 1024 x 768 rectangle remains when there is no primary screen. Left and top come from the
  // settings in either case.
  if (QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->availableGeometry();
  int w = s.ScreenWidth > 0 ? s.ScreenWidth : screen.width();
  int h = s.ScreenHeight > 0 ? s.ScreenHeight : screen.height();
  return QRect(s.ScreenLeft, s.ScreenTop, w, h);
}

}  // namespace

DialogSettings& DialogDefaults() {
  static DialogSettings settings;
  return settings;
}

void InitDialogDefaults() {
  DialogSettings s;
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    s.ScreenWidth = primary->geometry().width();
    s.ScreenHeight = primary->geometry().height();
  }
  // Replaces the whole structure, so settings changed before this call are lost; adjust them
  // afterwards.
  DialogDefaults() = s;
}

void SetDialogAnswerer(DialogAnswerer answerer) {
  Answerer() = std::move(answerer);
}
void SetDialogTextCodec(DialogTextCodec codec) {
  Codec() = std::move(codec);
}

namespace {

// The dialog's font: bold 11-pixel "System" unless the settings name one.
QFont DialogFont(const DialogSettings& settings) {
  QFont font("System");
  font.setPixelSize(11);
  font.setBold(true);
  if (settings.FontSet) {
    if (!settings.FontName.empty()) font.setFamily(QString::fromStdString(settings.FontName));
    // A point size replaces the pixel size set above. Once FontSet is on, FontBold decides the
    // weight even if name and size are left at their defaults.
    if (settings.FontSize > 0) font.setPointSize(settings.FontSize);
    font.setBold(settings.FontBold);
  }
  return font;
}

// The picture the settings name; a null pixmap when there is none.
QPixmap DialogPicture(const DialogSettings& settings) {
  QPixmap pixmap;
  if (!settings.PictureFile.empty() &&
      QFileInfo::exists(QString::fromStdString(settings.PictureFile))) {
    // A file that exists but can't be read as an image leaves the pixmap null, and the dialog is
    // then laid out without a picture.
    pixmap.load(QString::fromStdString(settings.PictureFile));
  }
  return pixmap;
}

// The lines of a message text, split at ';'.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Yields at least one line: an empty text gives one empty line, and "a;;b" gives three, the
  // middle one empty.
  while (true) {
    size_t semi = text.find(';', start);
    lines.push_back(
        text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return lines;
}

}  // namespace

TDialogForm::TDialogForm(bool input, const std::string& title_in, char icon,
                         const std::string& text_in, const std::string& buttons_in,
                         const std::string& value) {
  const DialogSettings& settings = DialogDefaults();
  // 1. Buttons.
  std::string buttons = input ? std::string("&Ok &Cancel") : RTrim(buttons_in);
  if (buttons.empty()) buttons = "&Ok";
  // 2. Title.
  std::string title = LTrim(title_in);
  if (title.empty()) title = settings.DefaultTitle;
  // Must be set before CreateParams, which reads it to choose the window flags.
  has_caption_ = !title.empty();
  // 3. Text.
  std::string text = PrepareText(text_in);

  // 4. The form: dialog border, no close box, font and colours.
  setObjectName("TDialogForm");
  setModal(true);
  CreateParams();
  const QFont font = DialogFont(settings);
  setFont(font);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Rgb(settings.BackColor));
  pal.setColor(QPalette::WindowText, Rgb(settings.TextColor));
  setPalette(pal);
  setAutoFillBackground(true);
  setWindowTitle(ToQt(title));

  // 5. Picture.
  const QPixmap pixmap = DialogPicture(settings);
  bool has_picture = !pixmap.isNull();

  // 6. Input box.
  if (input) {
    edit_ = new WholeGlyphLineEdit(this);
    edit_->setObjectName("Edit");
    // The box in the dialog's own colours, whatever the application's
    // palette (a dark one at night) says.
    QPalette edit_palette = edit_->palette();
    edit_palette.setColor(QPalette::Base, Qt::white);
    edit_palette.setColor(QPalette::Text, Rgb(settings.TextColor));
    edit_->setPalette(edit_palette);
    // Trailing blanks aren't shown in the box; they count only towards its width, measured below
    // from the untrimmed value.
    edit_->setText(ToQt(RTrim(value)));
    // Lets eventFilter see Enter before the edit box and the dialog handle it.
    edit_->installEventFilter(this);
  }

  // 7. Measurements in the dialog's font.
  QFontMetrics fm(font);
  icon_letter_ = icon >= 'a' && icon <= 'z' ? static_cast<char>(icon - 'a' + 'A') : icon;
  // Only these five letters reserve room for an icon. '*' and 'S' show none, although SoundFor
  // still gives them a sound of their own.
  int icon_size =
      std::string("!?AHI").find(icon_letter_) != std::string::npos && icon_letter_ != 0 ? 32 : 0;
  QRect area = ScreenArea();
  const std::vector<std::string> lines = LinesOf(text);
  int text_width = 0;
  for (const std::string& l : lines)
    text_width = std::max(text_width, fm.horizontalAdvance("  " + ToQt(l) + "  "));
  // Width left for text beside icon and picture. On a 1024 pixel area with an icon and no picture
  // it is 1024 - 10 - 52 - 10 = 952; longer lines are wrapped by the label.
  int room = area.width() - 10 - (icon_size > 0 ? icon_size + 20 : 0) -
             (has_picture ? pixmap.width() + 10 : 0) - 10;
  text_width = std::min(text_width, std::max(room, 1));
  int text_height = fm.height() * static_cast<int>(lines.size());
  // The caption bar needs room beside the title for its own buttons, or the
  // window manager cuts the title short ("Recor... arch").
  constexpr int kCaptionBarButtons = 100;
  int caption_width = fm.horizontalAdvance(ToQt(title)) + (title.empty() ? 0 : kCaptionBarButtons);
  words_ = Words(buttons);
  int button_width = 0;
  int row_width = 0;
  int button_height = 0;
  if (input) {
    // Both buttons take the width of the longer caption, with a "W" on each side as padding.
    button_width = fm.horizontalAdvance("WCancelW");
    row_width = 2 * button_width + 10;
    button_height = fm.height() + 10;
  } else {
    for (const std::string& w : words_)
      button_width =
          std::max(button_width, fm.horizontalAdvance(ToQt("W" + WithoutAmpersands(w) + "W")));
    // The last button has no gap after it: three buttons 60 wide need 3 * 70 - 10 = 200.
    row_width = (button_width + 10) * static_cast<int>(words_.size()) - 10;
    button_height = fm.height() + 10;
  }
  int edit_width = 0, edit_height = 0;
  if (input) {
    // Every character of the value counts, its trailing blanks too: a
    // caller pads the value to ask for a wider box.
    edit_width = fm.horizontalAdvance(QString(static_cast<int>(value.size()), 'W')) + 8;
    edit_height = fm.height() + 8;
  }

  // 8. Size.
  int content_width;
  if (has_picture) {
    content_width =
        pixmap.width() + (icon_size > 0 ? icon_size + text_width + 20 : text_width + 10);
  } else if (icon_size > 0) {
    content_width = icon_size + 10 + text_width;
  } else {
    content_width = text_width;
  }
  int client_width = std::max({content_width, caption_width, edit_width});
  // The 20 gives margins of 10 on both sides. The limit to the screen area comes last, so it wins
  // over what the contents ask for.
  client_width = std::max(client_width, row_width) + 20;
  client_width = std::min(client_width, area.width());
  int client_height = std::max(text_height, icon_size);
  if (has_picture) client_height = std::max(client_height, pixmap.height());
  // The 30 is 10 above the text, 10 between text and buttons and 10 below them. With a font height
  // of 14, one line and no icon, the result is 14 + 24 + 30 = 68; the buttons then start at 34, 10
  // below the text's end at 24.
  client_height += button_height + 30;
  if (input) client_height += edit_height + 10;
  client_height = std::min(client_height, area.height());
  setFixedSize(client_width, client_height);

  // 9. Position: centred in the usable screen area.
  move(area.left() + (area.width() - client_width) / 2,
       area.top() + (area.height() - client_height) / 2);

  // 10. Text, picture and icon.
  message_ = new QLabel(this);
  message_->setObjectName("Message");
  message_->setWordWrap(true);
  QString shown = ToQt(text);
  // Done after the conversion to Qt text, so the semicolons that LinesOf split at become real line
  // breaks in the label.
  shown.replace(';', '\n');
  message_->setText(shown);
  // Plain text keeps Qt from detecting markup, so a text such as "<b>" appears as written.
  message_->setTextFormat(Qt::PlainText);
  // Centres the text but keeps it clear of the icon, which ends at 42. In a dialog 300 wide with a
  // text of 200 the centred position would be 50, so 52 is used.
  int label_left = std::max(icon_size + 20, (client_width - text_width) / 2);
  // Measures the text as wrapped at text_width; the tall rectangle leaves the height open.
  int label_height =
      fm.boundingRect(QRect(0, 0, text_width, 100000), Qt::TextWordWrap, shown).height();
  message_->setGeometry(label_left, 10, text_width, label_height);
  // From here on, below holds the lowest edge of text, picture and icon, and the input box is
  // placed under it.
  int below = 10 + label_height;
  if (has_picture) {
    picture_ = new QLabel(this);
    picture_->setObjectName("Picture");
    picture_->setPixmap(pixmap);
    picture_->setGeometry(client_width - 10 - pixmap.width(), 10, pixmap.width(), pixmap.height());
    below = std::max(below, 10 + pixmap.height());
  }
  if (icon_size > 0) {
    // '!' has no case of its own and keeps this warning icon through the default branch.
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxWarning;
    switch (icon_letter_) {
      case '?':
        which = QStyle::SP_MessageBoxQuestion;
        break;
      case 'A':
        which = QStyle::SP_DesktopIcon;
        break;
      case 'H':
        which = QStyle::SP_MessageBoxCritical;
        break;
      case 'I':
        which = QStyle::SP_MessageBoxInformation;
        break;
      default:
        break;
    }
    icon_label_ = new QLabel(this);
    icon_label_->setObjectName("Icon");
    icon_label_->setPixmap(style()->standardIcon(which).pixmap(icon_size, icon_size));
    icon_label_->setGeometry(10, 10, icon_size, icon_size);
    below = std::max(below, 10 + icon_size);
  }

  // 11. Buttons: one row, centred, 10 pixels apart and above the bottom.
  int x = (client_width - row_width) / 2;
  int y = client_height - 10 - button_height;
  QPalette button_palette;
  button_palette.setColor(QPalette::ButtonText, Rgb(settings.ButtonTextColor));
  // Faces a shade lighter than the dialog, so that the button text shows
  // under any application palette.
  button_palette.setColor(QPalette::Button, Rgb(settings.BackColor).lighter(120));
  for (size_t i = 0; i < words_.size(); ++i) {
    auto* b = new QPushButton(ToQt(words_[i]), this);
    b->setObjectName(QString("button%1").arg(i + 1));
    b->setGeometry(x, y, button_width, button_height);
    b->setPalette(button_palette);
    b->setAutoDefault(true);
    // Numbering starts at 1 because QDialog uses 0 for a rejected dialog, which LetterOf reports
    // as no button. The lambda copies the number, as the loop variable is gone by the time of the
    // click.
    int result = static_cast<int>(i) + 1;
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    buttons_.push_back(b);
    x += button_width + 10;
  }
  if (!buttons_.empty() && !input) buttons_[0]->setFocus();

  // 12. Input box below everything above it.
  if (input) {
    int w = std::min(edit_width, client_width);
    edit_->setGeometry((client_width - w) / 2, below + 10, w, edit_height);
    edit_->setFocus();
  }
}

void TDialogForm::CreateParams() {
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint;
  if (has_caption_) flags |= Qt::WindowTitleHint;
  // Qt hides a visible window when its flags change, so a call on a shown form must be followed by
  // show().
  setWindowFlags(flags);
}

void TDialogForm::HandleEnterKey() {
  if (!buttons_.empty()) buttons_[0]->click();
}

// Returning true ends the key event here. If it went on to QDialog, its own Enter handling could
// press a button a second time.
bool TDialogForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      HandleEnterKey();
      return true;  // swallowed
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDialogForm::keyPressEvent(QKeyEvent* event) {
  // No close box: a message ends through its buttons only; the input box
  // has a Cancel button, and Esc presses it.
  if (event->key() == Qt::Key_Escape) {
    // Accepted without calling QDialog, whose Esc handling would reject the dialog. A message thus
    // stays open, and the input box ends through the click on Cancel.
    event->accept();
    if (edit_) {
      for (size_t i = 0; i < buttons_.size(); ++i)
        if (LetterOf(static_cast<int>(i) + 1) == 'C') buttons_[i]->click();
    }
    return;
  }
  // A message answers to its buttons' letters too ("N" for "No"), as
  // their captions promise; in the input box letters are typed.
  if (!edit_ && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
      event->text().size() == 1) {
    // toLatin1 gives 0 for a character outside Latin-1. The loop then doesn't start, so such a key
    // can't match a button for which LetterOf returns 0.
    char typed = static_cast<char>(event->text().toUpper().at(0).toLatin1());
    for (size_t i = 0; typed != 0 && i < buttons_.size(); ++i) {
      if (LetterOf(static_cast<int>(i) + 1) == typed) {
        event->accept();
        buttons_[i]->click();
        // The first match wins and ends the search: with "&Save &Skip", "s" presses Save.
        return;
      }
    }
  }
  QDialog::keyPressEvent(event);
}

// Takes the character after the first '&', or the first character if there is none or it stands
// last. For "&Yes N&o", result 1 gives 'Y' and 2 gives 'O'; a result outside the row, such as 0,
// gives 0.
char TDialogForm::LetterOf(int result) const {
  if (result < 1 || result > static_cast<int>(words_.size())) return 0;
  const std::string& w = words_[result - 1];
  size_t amp = w.find('&');
  char c = amp != std::string::npos && amp + 1 < w.size() ? w[amp + 1] : w[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

namespace {

int Run(TDialogForm& form) {
  // The answerer replaces the modal loop, so it must end the form before it returns. If it
  // doesn't, the result is still 0 and LetterOf reports no button.
  if (Answerer()) {
    form.show();
    Answerer()(form);
    int r = form.result();
    form.hide();
    return r;
  }
  return form.exec();
}

// Expects an upper-case letter, which IconLetter supplies.
DialogSound SoundFor(char letter) {
  switch (letter) {
    case '!':
      return DialogSound::kExclamation;
    case '*':
    case 'I':
      return DialogSound::kInformation;
    case '?':
      return DialogSound::kQuestion;
    case 'H':
    case 'S':
      return DialogSound::kStop;
    default:
      return DialogSound::kDefault;
  }
}

}  // namespace

char DialogMessage(const std::string& title, char icon, const std::string& text,
                   const std::string& buttons) {
  TDialogForm form(false, title, icon, text, buttons, std::string());
  // Played before Run, which blocks until the dialog is answered. The form is built first because
  // it holds the folded icon letter.
  if (DialogDefaults().Beep && ComponentUi().Sound)
    ComponentUi().Sound(SoundFor(form.IconLetter()));
  return form.LetterOf(Run(form));
}

bool DialogInput(const std::string& title, char icon, const std::string& prompt, std::string& value,
                 int max_length) {
  TDialogForm form(true, title, icon, prompt, std::string(), value);
  // 'O' is the letter of "&Ok", result 1, which Enter also produces. On Cancel, or with no button
  // pressed, value keeps its old content.
  if (form.LetterOf(Run(form)) != 'O') return false;
  QString typed = form.Edit()->text();
  // A negative max_length means no limit. The cut is made on the Qt text, so it counts QString
  // units and not encoded bytes: with a limit of 3, "abcd" becomes "abc".
  if (max_length >= 0 && typed.size() > max_length) typed.truncate(max_length);
  value = FromQt(typed);
  return true;
}

void InstallDialogUi() {
  ComponentUiHooks hooks;
  hooks.Message = [](const std::string& caption, const std::string& text) {
    std::string t = text;
    // Each pass removes one '\r', so the loop ends; a lone '\n' stays as it is.
    for (size_t at; (at = t.find("\r\n")) != std::string::npos;) t.replace(at, 2, "\n");
    QMessageBox box(QMessageBox::NoIcon, ToQt(caption), ToQt(t), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName("ComponentMessage");
    box.exec();
  };
  // The kind of sound is ignored: whatever SoundFor chose, the same beep is heard.
  hooks.Sound = [](DialogSound) { QApplication::beep(); };
  SetComponentUiHooks(hooks);
}

}  // namespace kelvane
