// How the window's controls show their values: long texts from their
// start, whole call signs in the grid, whole letters in selected text, the
// control with the focus, and Tab in the order the form is read.
#include <QHeaderView>
#include <QTest>

#include "tests/app/window_fixture.h"
#include "tests/dialog/glyph_ink.h"

namespace kelvane::app::testing {
namespace {

// Seeds one record whose two long texts overflow their edits while its call stays short, so one
// record covers both alignments.
TEST_F(WindowTest, LongTextsShowFromTheirStartShortOnesCentred) {
  TForm1& f = Open();
  Seed({{"CALL", "K1"},
        {"REM", "A VERY LONG REMARK ABOUT THE PICTURE THAT FILLS"},
        {"HPAGE", "http://www.example.org/a/long/path/index.html"}});
  Log().GoTop();
  F().TzGrid1->TableChanged();
  for (TTzEdit* e : {f.TzEdit8, f.TzEdit13}) {
    SCOPED_TRACE(e->objectName().toStdString());
    // The text must be wider than the whole edit; with a font narrow enough for it to fit, the
    // left alignment expected below would not be due.
    ASSERT_GT(e->fontMetrics().horizontalAdvance(e->text()), e->width());
    EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // A line edit scrolls to keep its caret in view, so only a caret at 0 leaves the start of an
    // overflowing text showing.
    EXPECT_EQ(e->cursorPosition(), 0);
  }
  EXPECT_EQ(f.TzEdit1->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

// Measures nine-character calls, two of them nearly all W or M, so the column must fit wide
// letters and not just an average call.
TEST_F(WindowTest, TheGridShowsWholeCallSigns) {
  TForm1& f = Open();
  for (const char* call : {"WB9WWWWWW", "DL1ABCDEF", "MM0MMMMMM"}) Seed({{"CALL", call}});
  Log().GoTop();
  f.TzGrid1->TableChanged();
  QFontMetrics fm(f.TzGrid1->font());
  for (const char* call : {"WB9WWWWWW", "DL1ABCDEF", "MM0MMMMMM"}) {
    // The cell's text room: the column less the style's margins on both sides.
    EXPECT_LE(fm.horizontalAdvance(call) + 12, f.TzGrid1->columnWidth(0)) << call;
  }
}

// Paints the same four capitals without marks, with marks, and then selected in several ways. The
// first two pictures locate the marks' rows, and the marked one is the reference for each
// selection.
TEST_F(WindowTest, SelectedTextShowsTheMarksAboveCapitals) {
  using kelvane::testing::MarkCoverage;
  using kelvane::testing::MarkRows;
  using kelvane::testing::Painted;
  TForm1& f = Open();
  SeedCalls({"A"});
  QApplication::setActiveWindow(&f);
  TTzEdit* e = f.TzEdit3;  // name: serif capitals of the form's font
  e->setFocus();
  QApplication::processEvents();
  // Both colours are needed because a partial selection paints on both: "the middle" (start 1,
  // length 2) highlights Ä and Ö while Ü and É stay on the base colour.
  const std::vector<QColor> backgrounds = {e->palette().color(QPalette::Base),
                                           e->palette().color(QPalette::Highlight)};
  e->setText("UAOE");
  e->deselect();
  QImage plain = Painted(e);
  e->setText(QString::fromUtf8("ÜÄÖÉ"));
  e->deselect();
  QImage marked = Painted(e);
  std::vector<int> rows = MarkRows(marked, plain, backgrounds);
  ASSERT_FALSE(rows.empty()) << "the marks are not above the capitals";
  const struct {
    const char* what;
    int start, length;
  } selections[] = {
      {"all", 0, 4}, {"the middle", 1, 2}, {"the first letter", 0, 1}, {"the last letter", 3, 1}};
  for (const auto& s : selections) {
    SCOPED_TRACE(s.what);
    e->setSelection(s.start, s.length);
    ASSERT_TRUE(e->hasSelectedText());
    EXPECT_GE(MarkCoverage(Painted(e), marked, rows, backgrounds), 0.9);
  }
  // The selection's colour reaches up to the marks it covers.
  e->selectAll();
  QImage all = Painted(e);
  QColor highlight = e->palette().color(QPalette::Highlight);
  int x_middle = all.width() / 2, top = rows.front();
  bool covered = false;
  // One highlighted pixel among these 80 columns is enough, since the ink of a mark may hide the
  // background in others.
  for (int x = x_middle - 40; x < x_middle + 40; ++x)
    covered = covered || QColor(all.pixel(x, top)) == highlight;
  EXPECT_TRUE(covered);
}

TEST_F(WindowTest, TheControlWithTheFocusStandsOut) {
  TForm1& f = Open();
  SeedCalls({"A"});
  // Qt gives keyboard focus only to a widget in the active window, so this comes before setFocus.
  QApplication::setActiveWindow(&f);
  f.TzEdit3->setFocus();
  QApplication::processEvents();
  QColor focused = f.TzEdit3->palette().color(QPalette::Base);
  QColor other = f.TzEdit2->palette().color(QPalette::Base);
  EXPECT_NE(focused, other);
  // Moving the focus must swap the two colours exactly, which also shows that the edit left behind
  // gets its plain colour back.
  f.TzEdit2->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(f.TzEdit3->palette().color(QPalette::Base), other);
  EXPECT_EQ(f.TzEdit2->palette().color(QPalette::Base), focused);
}

TEST_F(WindowTest, TabFollowsTheFormFromTopToBottom) {
  TForm1& f = Open();
  SeedCalls({"A"});
  std::vector<QWidget*> want = {f.TzEdit1,  f.TzComboBox1, f.TzEdit3, f.TzEdit2, f.TzEdit4,
                                f.TzEdit12, f.TzEdit13,    f.TzEdit8, f.TzEdit10};
  QWidget* w = f.TzEdit1;
  for (size_t i = 1; i < want.size(); ++i) {
    // Steps at least once, then passes over widgets where Tab cannot stop: those without tab
    // focus, disabled or hidden.
    do {
      w = w->nextInFocusChain();
    } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible());
    EXPECT_EQ(w, want[i]) << "after " << want[i - 1]->objectName().toStdString() << " comes "
                          << w->objectName().toStdString();
    // After a mismatch the walk resumes from the expected control, so one misplaced control does
    // not make all later steps fail.
    if (w != want[i]) w = want[i];
  }
  do {
    w = w->nextInFocusChain();
  } while (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisible());
  EXPECT_NE(w, f.TzComboBox1) << "File Name goes back to Catagory";
}

}  // namespace
}  // namespace kelvane::app::testing
