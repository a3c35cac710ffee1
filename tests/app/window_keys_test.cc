// The window's keys: each presses its button, the log moves by pages and
// to its ends, F3 searches again, and the edits keep the keys they need.
#include <QShortcut>
#include <QTest>

#include "app/about_box.h"
#include "app/help_window.h"
#include "app/lead_bitmap.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

class WindowKeysTest : public WindowTest {
 protected:
  // Presses a key as the user does, with the focus on the grid.
  void Press(QKeySequence key) {
    QApplication::setActiveWindow(&F());
    F().TzGrid1->setFocus();
    QTest::keySequence(F().TzGrid1, key);
    QApplication::processEvents();
  }
};

TEST_F(WindowKeysTest, EveryButtonHasItsKeyNamedInItsToolTip) {
  TForm1& f = Open();
  SeedCalls({"A", "B"});
  const struct {
    QPushButton* button;
    QKeySequence key;
  } keys[] = {
      {f.PrevRec, QKeySequence(Qt::CTRL | Qt::Key_Up)},
      {f.nextRec, QKeySequence(Qt::CTRL | Qt::Key_Down)},
      {f.addRec, QKeySequence(Qt::CTRL | Qt::Key_N)},
      {f.editRec, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {f.abortEdit, QKeySequence(Qt::Key_Escape)},
      {f.BitBtn10, QKeySequence(Qt::Key_Delete)},
      {f.BitBtn12, QKeySequence(Qt::Key_F5)},
      {f.BitBtn1, QKeySequence(Qt::CTRL | Qt::Key_E)},
      {f.BitBtn3, QKeySequence(Qt::CTRL | Qt::Key_H)},
      {f.BitBtn8, QKeySequence(Qt::CTRL | Qt::Key_F)},
      {f.BitBtn11, QKeySequence(Qt::Key_F1)},
      {f.CMDsAVE, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
      {f.BitBtn5, QKeySequence(Qt::CTRL | Qt::Key_V)},
      {f.BitBtn4, QKeySequence(Qt::CTRL | Qt::Key_C)},
      {f.BitBtn6, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {f.BitBtn9, QKeySequence(Qt::CTRL | Qt::Key_I)},
      {f.Button1, QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.button->objectName().toStdString());
    EXPECT_TRUE(k.button->toolTip().endsWith("(" + k.key.toString(QKeySequence::NativeText) + ")"))
        << k.button->toolTip().toStdString();
    int clicks = 0;
    auto spy = QObject::connect(k.button, &QPushButton::clicked, [&clicks] { ++clicks; });
    // The questions the commands ask are answered so that nothing changes.
    QString name = k.button->objectName();
    if (name == "abortEdit" || name == "BitBtn10") Script({"this record?", QMessageBox::No, {}});
    if (name == "CMDsAVE") Script({"paste the clipboard", QMessageBox::No, {}});
    if (name == "BitBtn6") Script({"", QMessageBox::Cancel, {}});
    if (name == "Button1") Script({"Quit", QMessageBox::No, {}});
    if (name == "BitBtn8") Step({"Search For", {}, 'C'});
    // A picture to copy (the add before has made a record without one).
    if (name == "BitBtn4") f.LEADBitmap1->LoadPicture(QString::fromStdString(dir_.File("A.BMP")));
    Press(k.key);
    QObject::disconnect(spy);
    EXPECT_EQ(clicks, 1);
    if (f.AboutBox->isVisible()) f.AboutBox->hide();
    if (f.Help->isVisible()) f.Help->hide();
  }
}

TEST_F(WindowKeysTest, PagesAndEndsOfTheLogAndSearchAgain) {
  TForm1& f = Open();
  for (int i = 0; i < 60; ++i) {
    char call[16];
    std::snprintf(call, sizeof call, "Y%03d", i);
    Seed({{"CALL", call}, {"REM", i % 20 == 5 ? "PARK" : ""}});
  }
  Log().GoTop();
  f.TzGrid1->TableChanged();
  f.BitBtn12->setFocus();  // keys from outside the grid move the log too
  int page = f.TzGrid1->VisibleRows();
  QApplication::setActiveWindow(&f);
  QTest::keyClick(f.BitBtn12, Qt::Key_PageDown);
  EXPECT_EQ(f.TzGrid1->Model()->CurrentRow(), page);
  QTest::keyClick(f.BitBtn12, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current("CALL"), "Y059");
  QTest::keyClick(f.BitBtn12, Qt::Key_PageDown);
  EXPECT_EQ(Current("CALL"), "Y059");
  QTest::keyClick(f.BitBtn12, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Current("CALL"), "Y000");
  QTest::keyClick(f.BitBtn12, Qt::Key_PageUp);
  EXPECT_EQ(Current("CALL"), "Y000");

  // F3 without a search text asks for one; afterwards it goes on from the
  // record after the current one.
  Step({"Search For", "PARK", 'O'});
  Step({"Continue to look for PARK?", {}, 'N'});
  QTest::keyClick(f.BitBtn12, Qt::Key_F3);
  EXPECT_EQ(Current("CALL"), "Y005");
  Step({"Continue to look for PARK?", {}, 'N'});
  QTest::keyClick(f.BitBtn12, Qt::Key_F3);
  EXPECT_EQ(Current("CALL"), "Y025");
}

TEST_F(WindowKeysTest, EscInAnEditWithTypingRestoresTheFieldAndDoesNotAbort) {
  TForm1& f = Open();
  SeedCalls({"A"});
  QApplication::setActiveWindow(&f);
  f.TzEdit3->setFocus();
  Type(f.TzEdit3, "typed");
  QTest::keyClick(f.TzEdit3, Qt::Key_Escape);  // no abort question: the fixture would fail
  EXPECT_EQ(f.TzEdit3->text(), "");
  EXPECT_EQ(Log().RecCount(), 1);
}

}  // namespace
}  // namespace kelvane::app::testing
