// The gallery of the log: thumbnails in index order under the filter, made
// in the background into a disk cache keyed by path, size and time; a
// click goes to the record; the slideshow walks the pictures.
#include "app/gallery_view.h"

#include <QDir>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "app/log_commands.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

// Waits until the gallery has read the whole log and made every thumbnail.
bool Filled(GalleryView* g) {
  return QTest::qWaitFor([&] { return !g->Filling() && g->Pending() == 0; }, 10000);
}

// The captions of the gallery's rows, in order.
QStringList Captions(GalleryView* g) {
  QStringList out;
  for (int row = 0; row < g->Model()->rowCount(); ++row)
    out << g->Model()->index(row).data().toString();
  return out;
}

// A click on `w` that arrives through the event queue, as the user's does.
void PostClick(QWidget* w) {
  QPointF at = QRectF(w->rect()).center();
  QPointF global = w->mapToGlobal(at);
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
    QCoreApplication::postEvent(
        w, new QMouseEvent(type, at, global, Qt::LeftButton,
                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                           Qt::NoModifier));
}

TEST_F(WindowTest, GalleryShowsTheLogInIndexOrderAndClickGoesToTheRecord) {
  TForm1& f = Open();
  kelvane::testing::TempDir cache;
  f.Commands->ThumbnailCache = QString::fromStdString(cache.path());
  SeedCalls({"C3", "A1", "B2"});
  Seed({{"CALL", "D4"}, {"CAT", "CQ"}});  // no picture
  f.Commands->GalleryAction->trigger();
  GalleryView* g = f.Commands->Gallery;
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(Filled(g));
  EXPECT_EQ(Captions(g), QStringList({"A1", "B2", "C3", "D4"}));
  EXPECT_EQ(QDir(QString::fromStdString(cache.path())).entryList(QDir::Files).size(), 3);
  QListView* list = g->List();
  QModelIndex b2 = g->Model()->index(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(b2).isValid(); }, 5000));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(b2).center());
  EXPECT_EQ(Current("CALL"), "B2");

  // The filter applies, and the open gallery follows it.
  f.ComboBox1->setEditText("CQ");
  QApplication::processEvents();
  EXPECT_TRUE(Filled(g));
  EXPECT_EQ(Captions(g), QStringList({"D4"}));
  f.Commands->GalleryAction->trigger();
  EXPECT_TRUE(Filled(g));
  EXPECT_EQ(Captions(g), QStringList({"D4"}));

  // The slideshow follows the pictures and makes their records current.
  f.ComboBox1->setEditText("NO FILTER");
  QApplication::processEvents();
  EXPECT_TRUE(Filled(g));
  EXPECT_EQ(g->Model()->rowCount(), 4);
  g->StartSlideshow(20);
  EXPECT_EQ(Current("CALL"), "A1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Current("CALL") == "B2"; }, 3000));
  g->StopSlideshow();
  EXPECT_FALSE(g->SlideshowRunning());
  g->close();
}

// The gallery reads the log a slice at a time between the window's events:
// the user's clicks and typing are handled while a large log fills it, and
// the gallery still comes out whole, in index order, without the deleted
// records, with the window where the user left it.
TEST_F(WindowTest, ALargeLogFillsTheGalleryWhileTheWindowGoesOnWorking) {
  TForm1& f = Open();
  kelvane::testing::TempDir cache;
  f.Commands->ThumbnailCache = QString::fromStdString(cache.path());
  // Calls in the reverse of the record order; every seventh record deleted.
  const int records = LogCommands::kGallerySliceRecords * 6 + 40;
  QStringList expected;
  for (int i = 0; i < records; ++i) {
    QString call = QString("K%1").arg(records - i, 4, 10, QChar('0'));
    Seed({{"CALL", call.toStdString()}});
    if (i % 7 == 3) {
      ASSERT_TRUE(Log().RLock());
      Log().DeleteRec();
      Log().UnLock();
    } else {
      expected.prepend(call);
    }
  }
  Log().GoTop();
  f.TzGrid1->TableChanged();
  ASSERT_EQ(Current("CALL"), "K0001");

  f.Commands->GalleryAction->trigger();
  GalleryView* g = f.Commands->Gallery;
  // The command came back after the first slice.
  ASSERT_TRUE(g->Filling());
  EXPECT_LT(g->Model()->rowCount(), expected.size());
  // A click on Next Record in the queue is handled before the gallery is
  // full...
  PostClick(f.nextRec);
  QApplication::processEvents();
  EXPECT_EQ(Current("CALL"), "K0002");
  EXPECT_TRUE(g->Filling());
  // ...and so are typing and its post.
  f.TzEdit3->setFocus();
  Type(f.TzEdit3, "mid fill");
  PostClick(f.editRec);
  QApplication::processEvents();
  EXPECT_TRUE(g->Filling());
  EXPECT_EQ(Disk()[records - 2]["NAME"], "MID FILL");

  ASSERT_TRUE(Filled(g));
  EXPECT_EQ(Captions(g), expected);
  EXPECT_EQ(Current("CALL"), "K0002");
  EXPECT_EQ(f.TzEdit3->text(), "MID FILL");
  g->close();
}

// Every picture's thumbnail is made into the cache in the background, but
// only those in view are held in memory; scrolling brings in the others.
TEST_F(WindowTest, TheGalleryHoldsTheThumbnailsInViewAndCachesThemAll) {
  TForm1& f = Open();
  kelvane::testing::TempDir cache;
  f.Commands->ThumbnailCache = QString::fromStdString(cache.path());
  const int pictures = 60;
  for (int i = 0; i < pictures; ++i) {
    std::string name = "P" + std::to_string(100 + i) + ".PNG";
    MakePicture(name, 64, 48);
    Seed({{"CALL", "K" + std::to_string(100 + i)}, {"PIXNAME", name}});
  }
  f.Commands->GalleryAction->trigger();
  GalleryView* g = f.Commands->Gallery;
  g->resize(420, 300);
  ASSERT_TRUE(Filled(g));
  EXPECT_EQ(QDir(QString::fromStdString(cache.path())).entryList(QDir::Files).size(), pictures);
  GalleryModel* m = g->Model();
  auto shown = [&](int row) {
    return qvariant_cast<QPixmap>(m->index(row).data(Qt::DecorationRole)).size() == QSize(64, 48);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(0); }, 10000));
  EXPECT_GT(m->Held(), 0);
  EXPECT_LT(m->Held(), pictures / 2);
  EXPECT_FALSE(m->index(pictures - 1).data(Qt::DecorationRole).isNull());  // a blank meanwhile
  g->List()->scrollToBottom();
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown(pictures - 1); }, 10000));
  g->close();
}

// A removed record is packed out of the log and the records after it get
// other numbers: the open gallery is read anew, and its picks go to the
// records they show.
TEST_F(WindowTest, TheOpenGalleryFollowsARemovedRecord) {
  TForm1& f = Open();
  kelvane::testing::TempDir cache;
  f.Commands->ThumbnailCache = QString::fromStdString(cache.path());
  SeedCalls({"A1", "B2", "C3"});
  f.TzGrid1->TableChanged();
  f.Commands->GalleryAction->trigger();
  GalleryView* g = f.Commands->Gallery;
  ASSERT_TRUE(Filled(g));
  ASSERT_TRUE(f.GoToRecord(2));
  Script({"Delete this record", QMessageBox::Yes, {}});
  Click(f.BitBtn10);
  ASSERT_EQ(Disk().size(), 2u);
  EXPECT_TRUE(Filled(g));
  EXPECT_EQ(Captions(g), QStringList({"A1", "C3"}));
  QListView* list = g->List();
  QModelIndex c3 = g->Model()->index(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(c3).isValid(); }, 5000));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualRect(c3).center());
  EXPECT_EQ(Current("CALL"), "C3");
  g->close();
}

// Posts and adds in the window show in the open gallery: a new call (which
// moves the record in index order), a new picture, a record added and then
// typed into. Each time the gallery keeps its scroll position and its
// current item.
TEST_F(WindowTest, TheOpenGalleryFollowsPostsAndAddsAndKeepsItsPlace) {
  TForm1& f = Open();
  kelvane::testing::TempDir cache;
  f.Commands->ThumbnailCache = QString::fromStdString(cache.path());
  // More records than the view lays out in one batch; every tenth has a
  // picture.
  QStringList calls;
  for (int i = 100; i < 350; ++i) {
    std::string name = i % 10 == 0 ? "P" + std::to_string(i) + ".PNG" : "";
    if (!name.empty()) MakePicture(name);
    Seed({{"CALL", "K" + std::to_string(i)}, {"PIXNAME", name}});
    calls << QString("K%1").arg(i);
  }
  MakePicture("SMALL.PNG", 32, 24);
  f.Commands->GalleryAction->trigger();
  GalleryView* g = f.Commands->Gallery;
  g->resize(420, 300);
  ASSERT_TRUE(Filled(g));
  QListView* list = g->List();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 5000));
  bar->setValue(bar->maximum() / 2);
  QModelIndex in_view;
  for (int row = 0; row < g->Model()->rowCount() && !in_view.isValid(); ++row)
    if (list->viewport()->rect().intersects(list->visualRect(g->Model()->index(row))))
      in_view = g->Model()->index(row);
  ASSERT_TRUE(in_view.isValid());
  list->setCurrentIndex(in_view);
  const int32_t current = in_view.data(GalleryModel::kRecNoRole).toInt();
  // The view brings its current item into sight.
  QApplication::processEvents();
  const int scrolled = bar->value();
  ASSERT_GT(scrolled, 0);
  auto edit = [&](TTzEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    Type(e, text);
  };
  auto kept_place = [&] {
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(list->currentIndex().data(GalleryModel::kRecNoRole).toInt(), current);
  };

  // A new call: K110 comes after K150 now.
  ASSERT_TRUE(f.GoToRecord(11));
  edit(f.TzEdit1, "K150A");
  Click(f.editRec);
  ASSERT_EQ(Disk()[10]["CALL"], "K150A");
  ASSERT_TRUE(Filled(g));
  calls.removeOne("K110");
  calls.insert(calls.indexOf("K150") + 1, "K150A");
  EXPECT_EQ(Captions(g), calls);
  kept_place();

  // A new picture: its thumbnail comes.
  ASSERT_TRUE(f.GoToRecord(21));
  edit(f.TzEdit10, "SMALL.PNG");
  Click(f.editRec);
  ASSERT_TRUE(Filled(g));
  QModelIndex k120 = g->Model()->index(static_cast<int>(calls.indexOf("K120")));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return qvariant_cast<QPixmap>(k120.data(Qt::DecorationRole)).size() == QSize(32, 24); },
      10000));
  kept_place();

  // A record added comes in with no call, first in call order; typed into
  // and posted, it goes to its place.
  Click(f.addRec);
  ASSERT_EQ(Disk().size(), 251u);
  ASSERT_TRUE(Filled(g));
  calls.prepend("");
  EXPECT_EQ(Captions(g), calls);
  kept_place();
  edit(f.TzEdit1, "K140B");
  Click(f.editRec);
  ASSERT_TRUE(Filled(g));
  calls.removeFirst();
  calls.insert(calls.indexOf("K140") + 1, "K140B");
  EXPECT_EQ(Captions(g), calls);
  kept_place();
  g->close();
}

// The routine behind every pick (grid, gallery, the search's way back)
// refuses a number the log does not hold, and the record stays.
TEST_F(WindowTest, APickOfARecordTheLogDoesNotHoldIsNoMove) {
  TForm1& f = Open();
  SeedCalls({"A1", "B2", "C3"});
  ASSERT_TRUE(f.GoToRecord(2));
  for (int32_t recno : {0, -1, 4, 1000}) {
    SCOPED_TRACE(recno);
    EXPECT_FALSE(f.GoToRecord(recno));
    EXPECT_EQ(Current("CALL"), "B2");
    EXPECT_EQ(f.Label16->text(), "B2.BMP");
  }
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
