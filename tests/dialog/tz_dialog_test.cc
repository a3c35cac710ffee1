// The engine's message dialog as a real widget tree (offscreen): captions,
// buttons with hot letters, line breaks, icons and sounds, the input box
// and Enter, and the component layer's message box.
#include "components/dialog/tz_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "components/component_errors.h"
#include "tests/dialog/glyph_ink.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

// Registered from EnsureApp, so the application built there is deleted once the tests are over.
// The delete goes through the QCoreApplication singleton, and deleting null is harmless.
class QtEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { delete QCoreApplication::instance(); }
};

// Returns the one QApplication of the process, building it on the first call, since Qt allows no
// second one at the same time. Each fixture's SetUp calls this, so later tests reuse the same
// widgets environment and its application-wide settings.
QApplication* EnsureApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  // The last argument, 0, keeps a platform already set in the environment. The variable must be in
  // place before the constructor below, which picks the platform plugin.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication keeps a reference to argc and uses argv as long as it lives, so these are static
  // rather than locals of this call.
  static int argc = 1;
  static char name[] = "kelvane_dialog_tests";
  static char* argv[] = {name, nullptr};
  ::testing::AddGlobalTestEnvironment(new QtEnvironment);
  return new QApplication(argc, argv);
}

// Every test runs its dialog through an answerer: a callback that gets the form while
// DialogMessage or DialogInput is still running, inspects it and ends it. The defaults are set up
// anew before each test, so a test may change DialogDefaults() without putting it back.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    InitDialogDefaults();
    ResetComponentErrors();
    ComponentUiHooks hooks;
    hooks.Sound = [this](DialogSound s) { sounds.push_back(s); };
    SetComponentUiHooks(hooks);
  }
  void TearDown() override {
    // The answerers capture locals of the test body by reference, so none may stay installed once
    // the test has returned.
    SetDialogAnswerer(nullptr);
    ResetComponentErrors();
  }
  // Sounds asked for, in order. GoogleTest builds a new fixture object for each test, so the list
  // starts empty there, but it keeps growing over several dialogs of one test.
  std::vector<DialogSound> sounds;
};

// The caption, text and icon of the "Record Search" question.
void ExpectSearchQuestion(TDialogForm& form) {
  EXPECT_EQ(form.windowTitle(), "Record Search");
  EXPECT_TRUE(form.HasCaptionBar());
  EXPECT_TRUE(form.windowFlags() & Qt::WindowTitleHint);
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  // A failed ASSERT leaves only this helper; the answerer that called it goes on with its own
  // checks.
  ASSERT_NE(form.MessageLabel(), nullptr);
  EXPECT_EQ(form.MessageLabel()->objectName(), "Message");
  EXPECT_EQ(form.MessageLabel()->text(), "Continue to look for CQ?");
  EXPECT_NE(form.IconLabel(), nullptr);
}

// Yes and No: equal buttons in one row, 10 pixels apart and above the
// bottom, centred.
void ExpectCentredRow(const TDialogForm& form, const QPushButton& yes, const QPushButton& no) {
  EXPECT_EQ(yes.text(), "Yes");
  EXPECT_EQ(no.text(), "No");
  EXPECT_EQ(yes.width(), no.width());
  EXPECT_EQ(yes.y(), no.y());
  // Equal widths make the gap a plain difference: with buttons 60 wide and Yes at 35, No must
  // start at 105, which leaves 10 pixels between them.
  EXPECT_EQ(no.x() - yes.x(), yes.width() + 10);
  EXPECT_EQ(form.height() - (yes.y() + yes.height()), 10);
  // The left margin must match the right one, give or take the odd pixel: a row of 130 in a form
  // 201 wide leaves 71, split into 35 and 36.
  EXPECT_NEAR(yes.x(), form.width() - (no.x() + no.width()), 1);
}

TEST_F(DialogTest, MessageDialogShowsItsCaptionTextIconAndButtons) {
  // Set inside the answerer, as the checks there would prove nothing if it were never called.
  bool asked = false;
  SetDialogAnswerer([&](TDialogForm& form) {
    asked = true;
    ExpectSearchQuestion(form);
    // Two blanks between the words still make two buttons.
    ASSERT_EQ(form.Buttons().size(), 2u);
    auto* yes = form.findChild<QPushButton*>("button1");
    auto* no = form.findChild<QPushButton*>("button2");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    ExpectCentredRow(form, *yes, *no);
    // The caption bar has room for the whole title beside its buttons.
    EXPECT_GE(form.width(), QFontMetrics(form.font()).horizontalAdvance("Record Search") + 100);
    // Escape does not end a message; only its buttons do.
    QTest::keyClick(&form, Qt::Key_Escape);
    // Result 0 means that no button has ended the dialog yet, so the click on No below is what
    // gives the answer.
    EXPECT_EQ(form.result(), 0);
    QTest::mouseClick(no, Qt::LeftButton);
  });
  EXPECT_EQ(DialogMessage("Record Search", '?', "Continue to look for CQ?", "Yes  No"), 'N');
  EXPECT_TRUE(asked);
  EXPECT_EQ(sounds, (std::vector<DialogSound>{DialogSound::kQuestion}));
}

TEST_F(DialogTest, TheAnswerIsTheHotLetterOfThePressedButton) {
  struct Case {
    std::string buttons;
    int press;
    char want;
  };
  // An empty or blank button list still gives one button, answering 'O'. Without an ampersand the
  // first letter is the hot one; with it, the letter after it, in upper case, so "x&yz" answers
  // 'Y' and not 'X'. The press number counts from 1, like the object names button1 and button2,
  // whereas Buttons() is indexed from 0.
  const std::vector<Case> cases = {
      {"", 1, 'O'},           {"   ", 1, 'O'},        {"Yes No", 1, 'Y'}, {"&Retry &Abort", 2, 'A'},
      {"x&yz plain", 1, 'Y'}, {"x&yz plain", 2, 'P'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.buttons + "'");
    SetDialogAnswerer([&](TDialogForm& form) {
      auto* b = form.findChild<QPushButton*>(QString("button%1").arg(c.press));
      ASSERT_NE(b, nullptr);
      b->click();
    });
    EXPECT_EQ(DialogMessage("t", 'i', "text", c.buttons), c.want);
  }
}

TEST_F(DialogTest, TheHotLetterOfAButtonPressesIt) {
  const struct {
    std::string buttons;
    Qt::Key key;
    char want;
  } cases[] = {{"Yes No", Qt::Key_N, 'N'},
               {"Yes No", Qt::Key_Y, 'Y'},
               {"&Retry &Abort", Qt::Key_A, 'A'},
               {"x&yz plain", Qt::Key_P, 'P'}};
  for (const auto& c : cases) {
    // Qt's letter keys have the values of the ASCII capitals, so the cast prints the letter. The
    // same fact gives the small letter typed below: Key_N is 78, and 78 - 65 + 97 is 110, 'n'.
    SCOPED_TRACE(c.buttons + " " + static_cast<char>(c.key));
    SetDialogAnswerer([&](TDialogForm& form) {
      // Activating the form gives one of its widgets the focus; if none has it, the key goes to
      // the form itself.
      form.activateWindow();
      // As typed: the letter without Shift, to the button with the focus.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                      static_cast<char>(c.key - Qt::Key_A + 'a'));
    });
    EXPECT_EQ(DialogMessage("t", '?', "Continue?", c.buttons), c.want);
  }
  // A letter of no button does nothing.
  SetDialogAnswerer([](TDialogForm& form) {
    QTest::keyClick(&form, 'q');
    EXPECT_EQ(form.result(), 0);
    // The dialog is still open after the 'q', so it has to be ended here, by its second button.
    form.Buttons()[1]->click();
  });
  EXPECT_EQ(DialogMessage("t", '?', "Continue?", "Yes No"), 'N');
}

// Perceived brightness, 0 to 255.
int Luminance(const QColor& c) {
  // The weights add up to 1000, so white gives 255 and black 0. For example (40, 40, 46) gives
  // 40684 / 1000 = 40, and (215, 215, 220) gives 215.
  return (299 * c.red() + 587 * c.green() + 114 * c.blue()) / 1000;
}

TEST_F(DialogTest, ButtonsAndInputBoxAreReadableUnderADarkApplicationPalette) {
  // As the window's night view sets it.
  const QPalette before = QApplication::palette();
  // Only these six roles are changed. A widget that took its text from this palette but its
  // background from a light one, or the reverse, would have two colours of similar brightness and
  // fail the limit of 120; the dark pair alone is 175 apart.
  QPalette dark;
  for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
    dark.setColor(role, QColor(40, 40, 46));
  for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    dark.setColor(role, QColor(215, 215, 220));
  QApplication::setPalette(dark);
  // Zero fails both checks at the end, so a dialog that never reached the answerer cannot pass.
  int buttons_contrast = 0, edit_contrast = 0;
  SetDialogAnswerer([&](TDialogForm& form) {
    QPushButton* ok = form.Buttons()[0];
    buttons_contrast = std::abs(Luminance(ok->palette().color(QPalette::ButtonText)) -
                                Luminance(ok->palette().color(QPalette::Button)));
    QLineEdit* edit = form.Edit();
    edit_contrast = std::abs(Luminance(edit->palette().color(QPalette::Text)) -
                             Luminance(edit->palette().color(QPalette::Base)));
    form.Buttons()[1]->click();
  });
  std::string value = "CQ";
  DialogInput("Record Search", '?', "Search For: ", value, 255);
  // The palette belongs to the whole application, which outlives this test, so it is put back as
  // soon as the dialog has ended.
  QApplication::setPalette(before);
  EXPECT_GT(buttons_contrast, 120);
  EXPECT_GT(edit_contrast, 120);
}

TEST_F(DialogTest, EnterPressesTheFirstButtonOfAMessage) {
  SetDialogAnswerer([](TDialogForm& form) {
    form.activateWindow();
    QTest::keyClick(&form, Qt::Key_Return);  // the focus starts on the first button
  });
  EXPECT_EQ(DialogMessage("Quit", 'i', "Sure?", "Yes No"), 'Y');
}

TEST_F(DialogTest, LineEndsAndSemicolonsBreakTheTextAndCenterTextIsDropped) {
  struct Case {
    std::string text;
    QString shown;
  };
  // A pair of CR and LF in either order is one break, and so is each of them alone: the second
  // text has four breaks and five lines, none of them empty. CenterText goes together with one of
  // the blanks around it, so a single blank stays between the words.
  const std::vector<Case> cases = {
      {"one;two", "one\ntwo"},
      {"a\r\nb\n\rc\nd\re", "a\nb\nc\nd\ne"},
      {"Hello CenterText world", "Hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString seen;
    int label_height = 0, line = 0;
    SetDialogAnswerer([&](TDialogForm& form) {
      seen = form.MessageLabel()->text();
      label_height = form.MessageLabel()->height();
      line = QFontMetrics(form.font()).height();
      // Ends the dialog without a button, for tests that look only at the form and ignore the
      // answer.
      form.done(1);
    });
    DialogMessage("t", ' ', c.text, "");
    EXPECT_EQ(seen, c.shown);
    // The label must be tall enough for all its lines: four line breaks need five line heights.
    EXPECT_GE(label_height, line * (c.shown.count('\n') + 1));
  }
}

// A title of blanks counts as empty here. Once a default title is set, an empty title takes it,
// and the caption bar is back.
TEST_F(DialogTest, EmptyTitleRemovesTheCaptionBar) {
  SetDialogAnswerer([&](TDialogForm& form) {
    EXPECT_FALSE(form.HasCaptionBar());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowTitleHint);
    form.done(1);
  });
  DialogMessage("   ", '!', "x", "");
  DialogDefaults().DefaultTitle = "Kelvane";
  SetDialogAnswerer([&](TDialogForm& form) {
    EXPECT_TRUE(form.HasCaptionBar());
    EXPECT_EQ(form.windowTitle(), "Kelvane");
    form.done(1);
  });
  DialogMessage("", '!', "x", "");
}

TEST_F(DialogTest, IconLetterChoosesIconAndSound) {
  struct Case {
    char letter;
    bool icon;
    DialogSound sound;
  };
  // Icon and sound are chosen separately: '*' and 's' have a sound of their own but no icon, 'A'
  // has an icon with the default sound, and the unknown letter 'x' has no icon but still makes the
  // default sound.
  const std::vector<Case> cases = {
      {'!', true, DialogSound::kExclamation},  {'?', true, DialogSound::kQuestion},
      {'i', true, DialogSound::kInformation},  {'H', true, DialogSound::kStop},
      {'A', true, DialogSound::kDefault},      {'x', false, DialogSound::kDefault},
      {'*', false, DialogSound::kInformation}, {'s', false, DialogSound::kStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    // The list collects over the whole test, and the check below wants exactly one sound for this
    // letter.
    sounds.clear();
    bool has_icon = false;
    int label_left = 0;
    SetDialogAnswerer([&](TDialogForm& form) {
      has_icon = form.IconLabel() != nullptr;
      label_left = form.MessageLabel()->x();
      form.done(1);
    });
    DialogMessage("t", c.letter, "text", "");
    EXPECT_EQ(has_icon, c.icon);
    if (c.icon) {
      EXPECT_GE(label_left, 52);
    }
    EXPECT_EQ(sounds, (std::vector<DialogSound>{c.sound}));
  }
  // With Beep off even a letter that has its own sound stays silent.
  DialogDefaults().Beep = false;
  sounds.clear();
  SetDialogAnswerer([](TDialogForm& form) { form.done(1); });
  DialogMessage("t", '!', "text", "");
  EXPECT_TRUE(sounds.empty());
}

TEST_F(DialogTest, InputBoxReturnsTheTypedTextOnEnter) {
  // Thirty characters, of which the box shows only "CQ": trailing blanks are cut for display.
  std::string value = "CQ" + std::string(28, ' ');
  SetDialogAnswerer([&](TDialogForm& form) {
    QLineEdit* edit = form.Edit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "CQ");
    ASSERT_EQ(form.Buttons().size(), 2u);
    EXPECT_EQ(form.Buttons()[0]->text(), "&Ok");
    EXPECT_EQ(form.Buttons()[1]->text(), "&Cancel");
    // Below the prompt.
    EXPECT_GT(edit->y(), form.MessageLabel()->y() + form.MessageLabel()->height());
    edit->clear();
    QTest::keyClicks(edit, "W1AW portable");
    QTest::keyClick(edit, Qt::Key_Return);
  });
  EXPECT_TRUE(DialogInput("Record Search", '?', "Search For: ", value, 8));
  // Thirteen characters were typed and the limit is 8, blank included. In the next part the limit
  // of 5 keeps all of "Grüße", which takes 7 bytes.
  EXPECT_EQ(value, "W1AW por");
  // The cut counts characters, not bytes of their UTF-8 form.
  SetDialogAnswerer([&](TDialogForm& form) {
    form.Edit()->setText(QString::fromUtf8("Gr\u00fc\u00dfe aus M\u00fcnchen"));
    form.Buttons()[0]->click();
  });
  EXPECT_TRUE(DialogInput("t", '?', "p", value, 5));
  EXPECT_EQ(value, "Gr\u00fc\u00dfe");
  EXPECT_TRUE(sounds.empty());  // the input dialog makes no sound
}

TEST_F(DialogTest, TheSelectedValueOfTheInputBoxShowsWholeLetters) {
  // The last search text comes back selected: its marks above capitals
  // (the dots of Ü, the accent of É) stay, also in a font set for the
  // dialog whose marks stand above its ascent (the form's serif).
  DialogDefaults().FontSet = true;
  DialogDefaults().FontName = "DejaVu Serif";
  DialogDefaults().FontSize = 9;
  DialogDefaults().FontBold = true;
  std::string value = std::string(30, 'M');  // a box as wide as the search's
  // Neither this start value nor the -1 of MarkCoverage reaches 0.9, so the test fails if the
  // answerer does not run or if there are no marks to compare.
  double coverage = -2;
  SetDialogAnswerer([&](TDialogForm& form) {
    QLineEdit* edit = form.Edit();
    form.show();
    edit->setFocus();
    // Selected letters in a colour apart from the box's base, so that the
    // ink reads alike inside and outside the selection.
    QPalette pal = edit->palette();
    pal.setColor(QPalette::HighlightedText, QColor(255, 255, 0));
    edit->setPalette(pal);
    const std::vector<QColor> backgrounds = {edit->palette().color(QPalette::Base),
                                             edit->palette().color(QPalette::Highlight)};
    // The same capitals are painted without and with marks, both unselected. Rows with ink only in
    // the second picture lie above the letters, so they hold nothing but marks.
    edit->setText("MULLER AOE");
    edit->deselect();
    QImage plain = testing::Painted(edit);
    edit->setText(QString::fromUtf8("MÜLLER ÄÖÉ"));
    edit->deselect();
    QImage marked = testing::Painted(edit);

    std::vector<int> rows = testing::MarkRows(marked, plain, backgrounds);
    // The text stays as it was for the reference picture, so each mark should be at the same
    // pixels and only the selection differs.
    edit->selectAll();
    if (!rows.empty())
      coverage = testing::MarkCoverage(testing::Painted(edit), marked, rows, backgrounds);
    form.Buttons()[1]->click();
  });
  DialogInput("Record Search", '?', "Search For: ", value, 255);
  EXPECT_GE(coverage, 0.9);
}

TEST_F(DialogTest, InputBoxIsWideEnoughForItsValueAndCancelKeepsIt) {
  // The width counts every character of the value, the trailing blanks too
  // (the record search pads its value with blanks for a wide box), although
  // the box shows the value without them.
  const struct {
    std::string value;
    const char* shown;
  } cases[] = {{std::string(30, 'A'), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
               {std::string(30, ' '), ""},
               {"K1ABC" + std::string(25, ' '), "K1ABC"}};
  // All three values have 30 characters, so each box must hold 30 times 'W' plus 8 pixels, even
  // where the value is all blanks.
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.value + "]");
    std::string value = c.value;
    SetDialogAnswerer([&](TDialogForm& form) {
      QFontMetrics fm(form.font());
      EXPECT_EQ(form.Edit()->text(), c.shown);
      EXPECT_GE(form.Edit()->width(), fm.horizontalAdvance(QString(30, 'W')) + 8);
      EXPECT_GE(form.width(), form.Edit()->width());
      form.Edit()->setText("changed");
      // Escape in the input box is its Cancel button.
      QTest::keyClick(form.Edit(), Qt::Key_Escape);
      // The result is the number of the button counted from 1, so 2 is Cancel. The text was
      // changed first, so that the unchanged value below shows that nothing was written back.
      EXPECT_EQ(form.result(), 2);
    });
    EXPECT_FALSE(DialogInput("t", '?', "p", value, 255));
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(DialogTest, PictureIsPlacedAtTheRightWhenItsFileExists) {
  kelvane::testing::TempDir dir;
  std::string path = dir.path() + "/pic.png";
  QImage img(40, 30, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString(path)));
  DialogDefaults().PictureFile = path;
  SetDialogAnswerer([&](TDialogForm& form) {
    ASSERT_NE(form.PictureLabel(), nullptr);
    // The picture's right edge is 10 pixels from the form's: in a form 300 wide, a label of 40
    // starts at 250.
    EXPECT_EQ(form.PictureLabel()->x() + form.PictureLabel()->width(), form.width() - 10);
    form.done(1);
  });
  DialogMessage("t", ' ', "text", "");
  // A missing picture file is no error: the dialog still opens, just without a picture label.
  DialogDefaults().PictureFile = path + ".missing";
  SetDialogAnswerer([&](TDialogForm& form) {
    EXPECT_EQ(form.PictureLabel(), nullptr);
    form.done(1);
  });
  DialogMessage("t", ' ', "text", "");
}

TEST_F(DialogTest, ComponentMessagesUseAPlainMessageBox) {
  InstallDialogUi();
  SetApplicationTitle("Kelvane");
  QString title, text;
  // Starts with an icon other than the expected one, so that NoIcon must have been read from the
  // box.
  QMessageBox::Icon icon = QMessageBox::Warning;
  int buttons = 0;
  // ComponentMessage blocks until its box is closed. The timer is therefore set before the call,
  // and it fires in the event loop that the box runs; accept() then ends that loop and lets the
  // call return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->accept();
  });
  ComponentMessage(57371, {"vestra.dbf"});
  EXPECT_EQ(title, "Kelvane");
  EXPECT_EQ(text, "Could not create 'vestra.dbf'");
  EXPECT_EQ(icon, QMessageBox::NoIcon);
  EXPECT_EQ(buttons, 1);
}

}  // namespace
}  // namespace kelvane
