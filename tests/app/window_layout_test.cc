// What the window shows at its design size and grown: whole names in the
// grid, the command buttons in even rows with none alone and none hidden,
// and long texts seen from their start after the window shrinks.
#include <QHeaderView>
#include <QPushButton>
#include <map>

#include "app/log_commands.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

// The window's sizes under test: the design size, larger, maximised on
// common screens (the widest with all its buttons in one row), and back.
const QSize kSizes[] = {{632, 440}, {900, 620}, {1600, 1000}, {1920, 1080}, {632, 440}};

TEST_F(WindowTest, TheGridsNameColumnHoldsANameOfTwentyLetters) {
  TForm1& f = Open();
  // Twenty letters each, from narrow letters to wide ones.
  const char* names[] = {"JEAN-PIERRE LEFEBVRE", "MASSIMO DI BARTOLOMO", "WOLFGANG MOHRMANN JR"};
  for (const char* name : names) Seed({{"CALL", "DL1KV"}, {"NAME", name}});
  Log().GoTop();
  TTzGrid* g = f.TzGrid1;
  int name_column = -1;
  for (int c = 0; c < g->model()->columnCount(); ++c)
    if (g->model()->headerData(c, Qt::Horizontal).toString() == "NAME") name_column = c;
  ASSERT_GE(name_column, 0);
  const QFontMetrics fm(g->font());
  for (QSize size : kSizes) {
    SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height());
    f.resize(size);
    QApplication::processEvents();
    ASSERT_FALSE(g->isColumnHidden(name_column));
    // The cell's text room: the column less the style's margins on both sides.
    const int room = g->columnWidth(name_column) - 12;
    for (const char* name : names) {
      ASSERT_EQ(QString(name).size(), 20);
      EXPECT_LE(fm.horizontalAdvance(name), room) << name;
      EXPECT_EQ(fm.elidedText(name, Qt::ElideRight, room).toStdString(), name);
    }
  }
}

TEST_F(WindowTest, TheCommandButtonsStandInEvenRowsAllSeen) {
  TForm1& f = Open();
  SeedCalls({"A"});
  const QList<QPushButton*> buttons = f.Panel3->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 17);  // the form's sixteen and the import
  ASSERT_TRUE(buttons.contains(f.Commands->ImportButton));
  int rows_at_design = 0;
  for (QSize size : kSizes) {
    SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height());
    f.resize(size);
    QApplication::processEvents();
    std::map<int, int> per_row;  // top edge in the window: buttons
    QList<QRect> placed;
    for (QPushButton* b : buttons) {
      SCOPED_TRACE(b->objectName().toStdString());
      EXPECT_TRUE(b->isVisible());
      const QRect r(b->mapTo(&f, QPoint(0, 0)), b->size());
      // Whole, inside the panel and the window's client area.
      EXPECT_TRUE(f.Panel3->rect().contains(QRect(b->pos(), b->size())));
      EXPECT_TRUE(f.centralWidget()->geometry().contains(r));
      for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other));
      placed << r;
      ++per_row[r.top()];
    }
    // Nothing else of the window covers them.
    for (QWidget* other : {static_cast<QWidget*>(f.Panel2), static_cast<QWidget*>(f.Button1),
                           static_cast<QWidget*>(f.TzGrid1)})
      EXPECT_FALSE(QRect(f.Panel3->mapTo(&f, QPoint(0, 0)), f.Panel3->size())
                       .intersects(QRect(other->mapTo(&f, QPoint(0, 0)), other->size())))
          << other->objectName().toStdString();
    // Even rows: lengths one apart at most, so no button is left alone.
    int longest = 0, shortest = 1000;
    for (const auto& [top, count] : per_row) {
      longest = std::max(longest, count);
      shortest = std::min(shortest, count);
    }
    EXPECT_LE(longest - shortest, 1);
    if (per_row.size() > 1) {
      EXPECT_GT(shortest, 1);
    }
    if (size == kSizes[0]) rows_at_design = static_cast<int>(per_row.size());
    // The panel never gets taller than at the design size.
    EXPECT_LE(static_cast<int>(per_row.size()), rows_at_design);
  }
}

TEST_F(WindowTest, ALongTextShowsFromItsStartAfterTheWindowShrinks) {
  TForm1& f = Open();
  Seed({{"CALL", "K1"}, {"REM", "HARBOUR AT DUSK, SCOTTIE 1"}});
  Log().GoTop();
  TTzEdit* e = f.TzEdit8;
  ASSERT_EQ(e->text(), "HARBOUR AT DUSK, SCOTTIE 1");
  f.TzEdit1->setFocus();
  // Wide, where it fits and is centred; then the design size, where it does not.
  f.resize(1600, 1000);
  QApplication::processEvents();
  e->grab();
  ASSERT_LT(e->fontMetrics().horizontalAdvance(e->text()), e->width() / 2);
  f.resize(632, 440);
  QApplication::processEvents();
  ASSERT_GT(e->fontMetrics().horizontalAdvance(e->text()), e->width() - 8);
  // The window's paints after the change show the text's start at the
  // box's left (where the caret, at the start, stands), and a paint more
  // shows the same.
  ASSERT_EQ(e->cursorPosition(), 0);
  EXPECT_LT(e->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(),
            e->fontMetrics().averageCharWidth());
  const QImage shown = e->grab().toImage();
  EXPECT_LT(e->inputMethodQuery(Qt::ImCursorRectangle).toRect().x(),
            e->fontMetrics().averageCharWidth());
  EXPECT_EQ(e->grab().toImage(), shown);
}

}  // namespace
}  // namespace kelvane::app::testing
