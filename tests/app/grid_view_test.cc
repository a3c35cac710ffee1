// The record grid in the window: what the user sees after the big moves
// (Ctrl+End, the thumb at the bottom, a filter), a click that picks a
// record, the current row kept in view, and the columns a wider window
// adds.
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "app/lead_bitmap.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

class GridViewTest : public WindowTest {
 protected:
  // `count` records Y000 .. with every other one in the category YL.
  void SeedNumbered(int count) {
    for (int i = 0; i < count; ++i) {
      char call[16];
      std::snprintf(call, sizeof call, "Y%03d", i);
      Seed({{"CALL", call}, {"CAT", i % 2 ? "YL" : "CQ"}});
    }
    Log().GoTop();
    F().TzGrid1->TableChanged();
  }
  // The texts the grid paints in its first column, top to bottom, as far
  // as the viewport shows rows.
  QStringList PaintedCalls() {
    TTzGrid* g = F().TzGrid1;
    QApplication::processEvents();
    QStringList calls;
    for (int y = 2; y < g->viewport()->height(); y += g->verticalHeader()->defaultSectionSize()) {
      QModelIndex at = g->indexAt(QPoint(5, y));
      calls << (at.isValid() ? g->model()->data(at).toString() : QString("(blank)"));
    }
    return calls;
  }
  // True when every row the viewport has room for shows a record.
  ::testing::AssertionResult NoBlankRows(const QString& last_call) {
    QStringList calls = PaintedCalls();
    TTzGrid* g = F().TzGrid1;
    int rows = g->VisibleRows();
    for (int i = 0; i < rows && i < calls.size(); ++i)
      if (calls[i] == "(blank)" || calls[i].isEmpty())
        return ::testing::AssertionFailure()
               << "row " << i << " blank: " << calls.join(',').toStdString();
    if (!calls.contains(last_call))
      return ::testing::AssertionFailure()
             << last_call.toStdString() << " not shown: " << calls.join(',').toStdString();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(GridViewTest, TheEndOfTheLogShowsFullRowsHoweverItIsReached) {
  TForm1& f = Open();
  SeedNumbered(300);
  TTzGrid* g = f.TzGrid1;
  // Click the first row, then Ctrl+End.
  QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                    g->visualRect(g->IndexOfRow(0)).center());
  QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current("CALL"), "Y299");
  EXPECT_TRUE(NoBlankRows("Y299"));
  EXPECT_EQ(g->verticalHeader()->offset(), 0);

  // Back at the top, then the thumb dragged to the bottom.
  QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_TRUE(NoBlankRows("Y000"));
  g->verticalScrollBar()->setSliderDown(true);
  g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum());
  g->verticalScrollBar()->setSliderDown(false);
  EXPECT_TRUE(NoBlankRows("Y299"));

  // Under a filter: the end is found by reading on.
  f.ComboBox1->setCurrentText("YL");
  g->setFocus();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                    g->visualRect(g->IndexOfRow(0)).center());
  QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current("CALL"), "Y299");
  EXPECT_TRUE(NoBlankRows("Y299"));
}

TEST_F(GridViewTest, ASmallLogEndsWithoutShiftingItsRows) {
  TForm1& f = Open();
  SeedNumbered(30);
  TTzGrid* g = f.TzGrid1;
  QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                    g->visualRect(g->IndexOfRow(0)).center());
  QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current("CALL"), "Y029");
  EXPECT_TRUE(NoBlankRows("Y029"));
  QTest::keyClick(g, Qt::Key_PageUp);
  EXPECT_TRUE(NoBlankRows(QString::fromStdString(Current("CALL"))));
}

TEST_F(GridViewTest, TheCurrentRowStaysInViewAsTheWindowChangesSize) {
  TForm1& f = Open();
  SeedNumbered(300);
  TTzGrid* g = f.TzGrid1;
  f.resize(900, 900);
  QApplication::processEvents();
  int tall = g->VisibleRows();
  Log().Go(251);  // Y250
  ASSERT_EQ(g->Model()->CurrentRow(), 250);
  // The current row at the bottom of the tall grid, then the window made
  // small again.
  g->ScrollToRow(250 - tall + 1);
  ASSERT_TRUE(g->IndexOfRow(250).isValid());
  f.resize(632, 440);
  QApplication::processEvents();
  ASSERT_LT(g->VisibleRows(), tall);
  QModelIndex current = g->IndexOfRow(250);
  ASSERT_TRUE(current.isValid());
  EXPECT_LT(current.row(), g->VisibleRows());
  EXPECT_TRUE(g->viewport()->rect().contains(g->visualRect(current)));
  EXPECT_TRUE(NoBlankRows("Y250"));
}

TEST_F(GridViewTest, AWiderWindowAddsCategoryQthAndCountryAndANarrowerOneTakesThemAway) {
  TForm1& f = Open();
  SeedNumbered(300);
  TTzGrid* g = f.TzGrid1;
  const QStringList wanted = {"CALL", "NAME", "CAT", "QTH", "COUNTRY"};
  auto column_of = [&](const QString& title) {
    for (int c = 0; c < g->model()->columnCount(); ++c)
      if (g->model()->headerData(c, Qt::Horizontal).toString() == title) return c;
    return -1;
  };
  auto shown = [&] {
    QStringList titles;
    for (int c = 0; c < g->model()->columnCount(); ++c)
      if (!g->isColumnHidden(c)) titles << g->model()->headerData(c, Qt::Horizontal).toString();
    return titles;
  };
  Log().Go(251);  // Y250, far down the log
  ASSERT_EQ(Current("CALL"), "Y250");
  QStringList at_design;
  int most = 0;
  // Wider and wider, then back to the design size.
  for (int width : {632, 900, 1150, 1400, 1700, 2000, 1400, 900, 632}) {
    SCOPED_TRACE(width);
    f.resize(width, 700);
    QApplication::processEvents();
    QStringList titles = shown();
    // Call and name always; the others in their order, each whole.
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles.mid(0, 2), QStringList({"CALL", "NAME"}));
    int used = 0;
    for (const QString& t : titles) {
      EXPECT_EQ(g->columnWidth(column_of(t)), g->ShownWidth(column_of(t)));
      used += g->columnWidth(column_of(t));
    }
    if (titles.size() > 2) {
      EXPECT_LE(used, g->viewport()->width());
    }
    for (int i = 2; i < wanted.size(); ++i) {
      bool is_shown = titles.contains(wanted[i]);
      // None is left out while a later one shows.
      if (!is_shown) {
        for (int j = i + 1; j < wanted.size(); ++j) EXPECT_FALSE(titles.contains(wanted[j]));
        // And it was left out for want of room.
        EXPECT_GT(used + g->ShownWidth(column_of(wanted[i])), g->viewport()->width())
            << wanted[i].toStdString();
        break;
      }
    }
    if (width == 632 && at_design.isEmpty()) at_design = titles;
    if (width == 632) {
      EXPECT_EQ(titles, at_design);
    }
    most = std::max(most, static_cast<int>(titles.size()));
    // The current record stays current and in view.
    EXPECT_EQ(Current("CALL"), "Y250");
    QModelIndex current = g->IndexOfRow(250, column_of("CALL"));
    ASSERT_TRUE(current.isValid());
    EXPECT_TRUE(g->viewport()->rect().contains(g->visualRect(current)));
    EXPECT_TRUE(NoBlankRows("Y250"));
  }
  EXPECT_FALSE(at_design.contains("QTH"));
  EXPECT_GE(most, 5) << "category, QTH and country never came";
  // Narrowing a column by its title makes room for the next one.
  f.resize(1150, 700);
  QApplication::processEvents();
  QStringList before = shown();
  ASSERT_LT(before.size(), wanted.size());
  const QString next = wanted[before.size()];
  int used = 0;
  for (const QString& t : before) used += g->columnWidth(column_of(t));
  int name = column_of("NAME");
  int narrower =
      g->viewport()->width() - (used - g->columnWidth(name)) - g->ShownWidth(column_of(next));
  ASSERT_GT(narrower, 20) << "no room for " << next.toStdString();
  g->horizontalHeader()->resizeSection(name, narrower);
  QApplication::processEvents();
  EXPECT_TRUE(shown().contains(next)) << next.toStdString();
  EXPECT_EQ(g->columnWidth(name), narrower);
  // The record commands are the same with fewer columns.
  Click(f.nextRec);
  EXPECT_EQ(Current("CALL"), "Y251");
  EXPECT_TRUE(NoBlankRows("Y251"));
}

}  // namespace
}  // namespace kelvane::app::testing
