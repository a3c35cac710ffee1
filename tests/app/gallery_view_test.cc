// The gallery of the log: thumbnails in index order under the filter, made
// in the background into a disk cache keyed by path, size and time; a
// click goes to the record; the slideshow walks the pictures.
#include "app/gallery_view.h"

#include <QDir>
#include <QListWidget>
#include <QTest>

#include "app/log_commands.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

TEST_F(WindowTest, GalleryShowsTheLogInIndexOrderAndClickGoesToTheRecord) {
  TForm1& f = Open();
  kelvane::testing::TempDir cache;
  f.Commands->ThumbnailCache = QString::fromStdString(cache.path());
  SeedCalls({"C3", "A1", "B2"});
  Seed({{"CALL", "D4"}, {"CAT", "CQ"}});  // no picture
  f.Commands->GalleryAction->trigger();
  GalleryView* g = f.Commands->Gallery;
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->Pending() == 0; }, 10000));
  QListWidget* list = g->List();
  ASSERT_EQ(list->count(), 4);
  EXPECT_EQ(list->item(0)->text(), "A1");
  EXPECT_EQ(list->item(2)->text(), "C3");
  EXPECT_EQ(QDir(QString::fromStdString(cache.path())).entryList(QDir::Files).size(), 3);
  list->itemClicked(list->item(1));
  EXPECT_EQ(Current("CALL"), "B2");

  // The filter applies.
  f.ComboBox1->setEditText("CQ");
  QApplication::processEvents();
  f.Commands->GalleryAction->trigger();
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), "D4");

  // The slideshow follows the pictures and makes their records current.
  f.ComboBox1->setEditText("NO FILTER");
  QApplication::processEvents();
  f.Commands->GalleryAction->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->Pending() == 0; }, 10000));
  g->StartSlideshow(20);
  EXPECT_EQ(Current("CALL"), "A1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Current("CALL") == "B2"; }, 3000));
  g->StopSlideshow();
  EXPECT_FALSE(g->SlideshowRunning());
  g->close();
}

TEST_F(WindowTest, ThumbnailCacheIsKeyedByPathSizeAndTime) {
  EnsureApp();
  kelvane::testing::TempDir cache;
  MakePicture("P.PNG", 400, 300);
  QString pic = QString::fromStdString(dir_.File("P.PNG"));
  QString dir = QString::fromStdString(cache.path());
  QImage first = CachedThumbnail(dir, pic);
  EXPECT_EQ(first.size(), QSize(160, 120));
  QString cached = ThumbnailCachePath(dir, pic);
  ASSERT_TRUE(QFileInfo::exists(cached));
  // A second opening takes the cached file.
  QImage marker(10, 10, QImage::Format_RGB32);
  marker.fill(Qt::magenta);
  ASSERT_TRUE(marker.save(cached, "PNG"));
  EXPECT_EQ(CachedThumbnail(dir, pic).size(), QSize(10, 10));
  // A changed picture has another key.
  MakePicture("P.PNG", 200, 100);
  QFile f(pic);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(
      f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
  f.close();
  EXPECT_NE(ThumbnailCachePath(dir, pic), cached);
  EXPECT_EQ(CachedThumbnail(dir, pic).size(), QSize(160, 80));
}

}  // namespace
}  // namespace kelvane::app::testing
