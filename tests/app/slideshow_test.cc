// The gallery's slideshow: slides are decoded away from the window thread,
// so a large picture never holds the window up; each is shown when it is
// ready, its record made current; rows without a picture and unreadable
// pictures are passed over; a stopped show moves nothing any more. (Kept
// typing ends the show: unposted_typing_test.cc.)
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QTest>

#include "app/gallery_view.h"
#include "app/log_commands.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

class SlideshowTest : public WindowTest {
 protected:
  // The gallery of the log, opened from the Log menu and filled.
  GalleryView* OpenGallery() {
    F().Commands->ThumbnailCache = QString::fromStdString(dir_.File("thumbnails"));
    F().Commands->GalleryAction->trigger();
    GalleryView* g = F().Commands->Gallery;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g->Filling() && g->Pending() == 0; }, 20000));
    return g;
  }
  QSize SlideSize(GalleryView* g) { return g->Slide()->pixmap().size(); }
  // Waits for the slide of `call` to be shown with its record current.
  bool ShowsSlideOf(GalleryView* g, const std::string& call, QSize size) {
    return QTest::qWaitFor([&] { return Current("CALL") == call && SlideSize(g) == size; }, 20000);
  }
};

TEST_F(SlideshowTest, SlidesAreDecodedInTheBackgroundAndShownWhenReady) {
  Open();
  // A1 is a large picture; B2 has none, C3's file is no picture; D4 small.
  MakePicture("A1.PNG", 4800, 3200);
  kelvane::testing::WriteFileBytes(dir_.File("C3.PNG"), "not a picture at all");
  MakePicture("D4.PNG", 300, 200);
  Seed({{"CALL", "A1"}, {"PIXNAME", "A1.PNG"}});
  Seed({{"CALL", "B2"}});
  Seed({{"CALL", "C3"}, {"PIXNAME", "C3.PNG"}});
  Seed({{"CALL", "D4"}, {"PIXNAME", "D4.PNG"}});
  Log().GoTop();
  F().TzGrid1->TableChanged();
  F().nextRec->click();
  ASSERT_EQ(Current("CALL"), "B2");
  GalleryView* g = OpenGallery();

  g->StartSlideshow(30);
  // The command came back before the first slide was decoded: nothing is
  // shown yet and the record has not moved.
  EXPECT_TRUE(g->SlideshowRunning());
  EXPECT_TRUE(g->Slide()->pixmap().isNull());
  EXPECT_EQ(g->SlideIndex(), -1);
  EXPECT_EQ(Current("CALL"), "B2");
  // The window goes on working meanwhile.
  F().nextRec->click();
  EXPECT_EQ(Current("CALL"), "C3");

  // Fitted into the slide's box, with the picture's shape.
  const QSize large(660, 440), small(300, 200);
  ASSERT_TRUE(ShowsSlideOf(g, "A1", large));
  EXPECT_EQ(g->SlideIndex(), 0);
  ASSERT_TRUE(ShowsSlideOf(g, "D4", small));
  EXPECT_EQ(g->SlideIndex(), 3);
  ASSERT_TRUE(ShowsSlideOf(g, "A1", large));

  // Stopped while the next slide is decoded: nothing moves any more.
  g->StopSlideshow();
  EXPECT_FALSE(g->SlideshowRunning());
  F().nextRec->click();
  ASSERT_EQ(Current("CALL"), "B2");
  QTest::qWait(300);
  EXPECT_EQ(Current("CALL"), "B2");
  EXPECT_FALSE(g->Slide()->isVisible());
  g->close();
}

// The gallery closed during a show: the show ends with it and the
// window's record stays where the user sees it.
TEST_F(SlideshowTest, ClosingTheGalleryEndsTheShow) {
  Open();
  SeedCalls({"A", "B", "C"});
  F().TzGrid1->TableChanged();
  GalleryView* g = OpenGallery();
  g->StartSlideshow(20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Current("CALL") == "B"; }, 20000));
  g->close();
  EXPECT_FALSE(g->SlideshowRunning());
  const std::string left = Current("CALL");
  QTest::qWait(300);
  EXPECT_EQ(Current("CALL"), left);
  // Opened again, it shows the thumbnails.
  F().Commands->GalleryAction->trigger();
  EXPECT_TRUE(g->List()->isVisible());
  EXPECT_FALSE(g->Slide()->isVisible());
  g->close();
}

// The gallery read anew while a slide is decoded (the filter changed): the
// slide of a row that holds another record now is not shown.
TEST_F(SlideshowTest, ARefilledGalleryShowsOnlyItsOwnRecords) {
  Open();
  // A's large picture is still being decoded when the filter changes.
  MakePicture("A.PNG", 4800, 3200);
  MakePicture("B.PNG");
  Seed({{"CALL", "A"}, {"PIXNAME", "A.PNG"}});
  Seed({{"CALL", "B"}, {"PIXNAME", "B.PNG"}, {"CAT", "CQ"}});
  Log().GoTop();
  F().TzGrid1->TableChanged();
  GalleryView* g = OpenGallery();
  g->StartSlideshow(30);
  F().ComboBox1->setEditText("CQ");
  ASSERT_EQ(Current("CALL"), "B");
  ASSERT_EQ(g->SlideIndex(), -1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->SlideIndex() == 0; }, 20000));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Current("CALL"), "B");
    QTest::qWait(40);
  }
  EXPECT_EQ(g->Slide()->pixmap().size(), QSize(64, 48));
  g->StopSlideshow();
  g->close();
}

}  // namespace
}  // namespace kelvane::app::testing
