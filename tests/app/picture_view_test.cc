// The picture area of the window: standard SSTV frames seen whole, the
// 1:1 switch, the full-screen view, and the room a larger window gives.
#include "app/picture_view.h"

#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/lead_bitmap.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

// The picture drawn whole inside the area, with its aspect.
::testing::AssertionResult ShownWhole(TLEADBitmap* box, QSize picture) {
  QRect shown = box->Canvas()->PictureRect();
  if (shown.isEmpty()) return ::testing::AssertionFailure() << "nothing shown";
  if (box->horizontalScrollBar()->isVisible() || box->verticalScrollBar()->isVisible())
    return ::testing::AssertionFailure() << "scroll bars shown";
  if (!box->viewport()->rect().contains(shown))
    return ::testing::AssertionFailure() << "cut: " << shown.width() << "x" << shown.height();
  double want = static_cast<double>(picture.width()) / picture.height();
  double got = static_cast<double>(shown.width()) / shown.height();
  // Whole-pixel sizes cannot keep the ratio exactly, so 2 percent either way is allowed: for 320 x
  // 256 the ratio is 1.25, and 1.225 to 1.275 passes.
  if (std::abs(got - want) > 0.02 * want)
    return ::testing::AssertionFailure() << "aspect " << got << " for " << want;
  return ::testing::AssertionSuccess();
}

TEST_F(WindowTest, StandardSstvFramesShowWholeAndGrowWithTheWindow) {
  TForm1& f = Open();
  // The shapes differ slightly, from 1.25 for 320 x 256 to about 1.33 for 320 x 240, so a fixed
  // aspect in the drawing code would be noticed.
  const QSize frames[] = {{320, 240}, {320, 256}, {640, 496}, {800, 616}};
  for (const QSize& frame : frames) {
    std::string name = "F" + std::to_string(frame.width()) + "X" + std::to_string(frame.height());
    MakePicture(name + ".BMP", frame.width(), frame.height());
    Seed({{"CALL", name}, {"PIXNAME", name + ".BMP"}});
  }
  Log().GoTop();
  // The records were added after the window opened, so the grid is told to read the table again.
  f.TzGrid1->TableChanged();
  for (const QSize& frame : frames) {
    SCOPED_TRACE(Current("CALL"));
    Click(f.BitBtn12);
    // Makes sure this record's picture is loaded; a leftover from the previous record would make
    // the check below meaningless.
    ASSERT_EQ(f.LEADBitmap1->PictureWidth(), frame.width());
    EXPECT_TRUE(ShownWhole(f.LEADBitmap1, frame));
    Click(f.nextRec);
  }
  // A larger window: the picture area and the grid take the room, the
  // picture is drawn larger and still whole.
  Click(f.BitBtn12);
  // Measured with the 800 x 616 frame, the last one seeded, before the resize, so that the growth
  // compares the same picture.
  int picture_width = f.LEADBitmap1->Canvas()->PictureRect().width();
  int grid_height = f.TzGrid1->height();
  f.resize(1200, 860);
  QApplication::processEvents();
  EXPECT_GT(f.LEADBitmap1->Canvas()->PictureRect().width(), picture_width + 150);
  EXPECT_TRUE(ShownWhole(f.LEADBitmap1, QSize(800, 616)));
  EXPECT_GT(f.TzGrid1->height(), grid_height + 150);
  // Never smaller than the design size.
  f.resize(400, 300);
  // The layout follows the resize through events; sizes read earlier could be stale.
  QApplication::processEvents();
  EXPECT_GE(f.width(), 632);
  EXPECT_GE(f.height(), 440);
}

TEST_F(WindowTest, TheOneToOneSwitchShowsThePictureAtItsSizeWithScrollBars) {
  TForm1& f = Open();
  MakePicture("BIG.BMP", 800, 616);
  Seed({{"CALL", "K1"}, {"PIXNAME", "BIG.BMP"}});
  Log().GoTop();
  Click(f.BitBtn12);
  // The switch toggles, so the test depends on starting in the fitted state.
  ASSERT_TRUE(f.LEADBitmap1->FitsArea());
  f.ActualSize->click();
  QApplication::processEvents();
  EXPECT_TRUE(f.LEADBitmap1->ActualSize());
  EXPECT_EQ(f.LEADBitmap1->Canvas()->PictureRect().size(), QSize(800, 616));
  EXPECT_TRUE(f.LEADBitmap1->horizontalScrollBar()->isVisible());
  // The wheel leaves 1:1, and the switch shows it.
  f.LEADBitmap1->ZoomBy(0.8);
  EXPECT_FALSE(f.ActualSize->isChecked());
  // Zooming has released the switch, so this click goes to 1:1 and the next one back to the fitted
  // view.
  f.ActualSize->click();
  EXPECT_TRUE(f.LEADBitmap1->ActualSize());
  f.ActualSize->click();
  EXPECT_TRUE(f.LEADBitmap1->FitsArea());
}

TEST_F(WindowTest, FullScreenByF11OrADoubleClickAndEscBack) {
  TForm1& f = Open();
  MakePicture("K1.BMP", 320, 256);
  Seed({{"CALL", "K1"}, {"PIXNAME", "K1.BMP"}});
  Log().GoTop();
  Click(f.BitBtn12);
  QTest::keyClick(&f, Qt::Key_F11);
  ASSERT_NE(f.FullView, nullptr);
  EXPECT_TRUE(f.FullView->isVisible());
  EXPECT_TRUE(f.FullView->isFullScreen());
  // It covers the window's screen from the moment it shows, without
  // waiting for a window manager to size it, and the picture fits it whole,
  // as large as one side allows.
  EXPECT_EQ(f.FullView->geometry(), f.screen()->geometry());
  const QRect shown = f.FullView->Canvas()->PictureRect();
  ASSERT_FALSE(shown.isEmpty());
  EXPECT_TRUE(f.FullView->rect().contains(shown));
  EXPECT_TRUE(shown.width() == f.FullView->width() || shown.height() == f.FullView->height());
  QTest::keyClick(f.FullView, Qt::Key_Escape);
  EXPECT_FALSE(f.FullView->isVisible());
  QTest::mouseDClick(f.LEADBitmap1->viewport(), Qt::LeftButton);
  EXPECT_TRUE(f.FullView->isVisible());
  QTest::mouseDClick(f.FullView, Qt::LeftButton);
  EXPECT_FALSE(f.FullView->isVisible());
}

}  // namespace
}  // namespace kelvane::app::testing
