// Import of received pictures, as the user runs it from the Log menu, the
// command button and the watch mode: real picture files of every format in
// a decoder's folder, the choice answered through the modal seam.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>

#include "app/folder_watch.h"
#include "app/lead_bitmap.h"
#include "app/log_commands.h"
#include "app/picture_import.h"
#include "tests/app/picture_fixtures.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

using kelvane::testing::ReadFileBytes;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

class ImportTest : public WindowTest {
 protected:
  // A received picture in the decoder's folder, last written at `when`.
  void Receive(const std::string& name, const QDateTime& when, QColor colour = Qt::red) {
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(colour);
    WritePicture(img, received_.File(name));
    QFile f(Q(received_.File(name)));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
  }
  // The import choice that was asked last.
  QStringList Offered() {
    for (auto it = asked_.rbegin(); it != asked_.rend(); ++it)
      if (it->kind == ModalKind::kImportChoice) return it->choices;
    return {};
  }
  kelvane::testing::TempDir received_;
};

TEST_F(ImportTest, NewPicturesOfAFolderBecomeRecordsUnderNamesFromTheirTime) {
  TForm1& f = Open();
  MakePicture("OLD.PNG");
  Seed({{"CALL", "W1AW"}, {"PIXNAME", "OLD.PNG"}});
  const QDateTime base(QDate(2026, 12, 24), QTime(10, 1, 7));
  const auto& exts = EveryPictureExtension();
  for (size_t i = 0; i < exts.size(); ++i)
    Receive("rx" + std::to_string(i) + "." + exts[i], base.addSecs(60 * static_cast<int>(i)));
  // Two in the same minute, a copy of a picture the log holds, and a file
  // that is no picture.
  Receive("same_minute.jpg", base.addSecs(20), Qt::blue);
  ASSERT_TRUE(QFile::copy(Q(dir_.File("OLD.PNG")), Q(received_.File("again.png"))));
  kelvane::testing::WriteFileBytes(received_.File("notes.txt"), "73");

  QStringList chosen;
  Script({"", QMessageBox::NoButton, Q(received_.path())});
  // Everything offered is chosen but rx1.BMP.
  Script({"8 pictures not yet in the log",
          QMessageBox::NoButton,
          {},
          {},
          "CQ",
          [&](const ModalQuestion& q) {
            chosen = q.choices;
            chosen.removeIf([](const QString& c) { return c.endsWith("rx1.BMP"); });
            return chosen;
          }});
  f.Commands->ImportFolderAction->trigger();
  QStringList offered = Offered();
  EXPECT_EQ(offered.size(), 8) << offered.join(' ').toStdString();
  EXPECT_FALSE(offered.join(' ').contains("again.png"));
  EXPECT_FALSE(offered.join(' ').contains("notes.txt"));

  std::vector<DiskRecord> disk = Disk();
  ASSERT_EQ(disk.size(), 8u);  // W1AW and seven imported
  std::map<std::string, DiskRecord> by_name;
  for (const DiskRecord& r : disk) by_name[r.at("PIXNAME")] = r;
  const struct {
    const char* name;
    const char* source;
    const char* remark;
  } want[] = {
      {"12241001.JPG", "rx0.JPG", "RECEIVED 2026-12-24 10:01:07"},
      {"12241003.PCX", "rx2.PCX", "RECEIVED 2026-12-24 10:03:07"},
      {"12241004.PNG", "rx3.PNG", "RECEIVED 2026-12-24 10:04:07"},
      {"12241005.TGA", "rx4.TGA", "RECEIVED 2026-12-24 10:05:07"},
      {"12241006.TIF", "rx5.TIF", "RECEIVED 2026-12-24 10:06:07"},
      {"12241007.WPG", "rx6.WPG", "RECEIVED 2026-12-24 10:07:07"},
  };
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_EQ(by_name.count(w.name), 1u);
    EXPECT_EQ(by_name[w.name]["REM"], w.remark);
    EXPECT_EQ(by_name[w.name]["CAT"], "CQ");
    EXPECT_EQ(by_name[w.name]["CALL"], "");
    // The same picture; the formats that hold metadata carry the record
    // besides, the others are copied byte for byte.
    std::string ext = std::string(w.name).substr(9);
    if (ext == "JPG" || ext == "PNG" || ext == "TIF") {
      LoadedPicture copied, source;
      ASSERT_TRUE(ReadPictureFile(Q(dir_.File(w.name)), copied));
      ASSERT_TRUE(ReadPictureFile(Q(received_.File(w.source)), source));
      EXPECT_EQ(copied.image, source.image);
    } else {
      EXPECT_EQ(ReadFileBytes(dir_.File(w.name)), ReadFileBytes(received_.File(w.source)));
    }
  }
  // The second picture of minute 10:01 gets the next free name.
  ASSERT_EQ(by_name.count("1224100A.JPG"), 1u);
  EXPECT_EQ(by_name["1224100A.JPG"]["REM"], "RECEIVED 2026-12-24 10:01:27");
  EXPECT_EQ(by_name.count("12241002.BMP"), 0u);
  EXPECT_EQ(f.Label8->text(), "8");
  EXPECT_TRUE(f.TzEdit1->hasFocus() || !f.isActiveWindow());

  // Imported again, only the picture left out before is offered.
  Script(
      {"", QMessageBox::NoButton, {}, {}, "YL", [](const ModalQuestion& q) { return q.choices; }});
  EXPECT_EQ(f.Commands->Import->ImportFolder(Q(received_.path())), 1);
  EXPECT_EQ(Offered().size(), 1);
  EXPECT_TRUE(Offered().front().endsWith("rx1.BMP"));
  EXPECT_EQ(Disk().size(), 9u);
  // Nothing new: the user is told.
  Script({"no pictures to import", QMessageBox::Ok, {}});
  EXPECT_EQ(f.Commands->Import->ImportFolder(Q(received_.path())), 0);
}

TEST_F(ImportTest, TheButtonTheMenuItemAndTheShortcutPickFilesAndCancelAddsNothing) {
  TForm1& f = Open();
  Receive("one.jpg", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  EXPECT_EQ(f.Commands->ImportFilesAction->shortcut(), QKeySequence("Ctrl+Shift+I"));
  EXPECT_TRUE(f.Commands->ImportButton->isVisibleTo(&f));
  bool in_menu = false;
  for (QAction* a : f.PopupMenu1->actions()) in_menu = in_menu || a->text() == "Import Pictures";
  EXPECT_TRUE(in_menu);
  // Cancel in the choice.
  Script({"", QMessageBox::NoButton, {}, {Q(received_.File("one.jpg"))}});
  Script(
      {"", QMessageBox::NoButton, {}, {}, "", [](const ModalQuestion&) { return QStringList{}; }});
  Click(f.Commands->ImportButton);
  EXPECT_EQ(Disk().size(), 0u);
  // Chosen.
  Script({"", QMessageBox::NoButton, {}, {Q(received_.File("one.jpg"))}});
  Script({"1 picture not yet in the log",
          QMessageBox::NoButton,
          {},
          {},
          "XMAS",
          [](const ModalQuestion& q) { return q.choices; }});
  QTest::keyClick(&f, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::processEvents();
  ASSERT_EQ(Disk().size(), 1u);
  EXPECT_EQ(Disk()[0]["PIXNAME"], "01020304.JPG");
  EXPECT_EQ(Disk()[0]["CAT"], "XMAS");
  EXPECT_EQ(f.Label16->text(), "01020304.JPG");
}

// A picture folder that cannot be written (/proc, even for root) is told
// before the choice, and nothing is added.
TEST_F(ImportTest, AnUnwritablePictureFolderIsToldBeforeTheChoice) {
  Form1Options options;
  options.program_dir = Q(dir_.path());
  options.pictures_dir = "/proc";
  TForm1& f = OpenWith(options);
  ASSERT_EQ(f.ProgramDir, "/proc/");
  Receive("one.jpg", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
  Script({"The picture folder /proc/ cannot be written", QMessageBox::Ok});
  EXPECT_EQ(f.Commands->Import->Import({Q(received_.File("one.jpg"))}), 0);
  EXPECT_TRUE(Offered().isEmpty());
  EXPECT_EQ(Disk().size(), 0u);
}

TEST_F(ImportTest, WatchModeOffersEachNewPictureOfTheFolder) {
  TForm1& f = Open();
  Receive("before.png", QDateTime(QDate(2026, 5, 1), QTime(8, 0)));
  f.Commands->Import->SetWatching(true, Q(received_.path()));
  ASSERT_TRUE(f.Commands->Import->Watching());
  Script({"", QMessageBox::NoButton, {}, {}, "SCENERY", [](const ModalQuestion& q) {
            return q.choices;
          }});
  Receive("new.png", QDateTime(QDate(2026, 5, 1), QTime(9, 30)), Qt::green);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Disk().size() == 1; }, 5000));
  ASSERT_EQ(Disk().size(), 1u);
  EXPECT_EQ(Disk()[0]["PIXNAME"], "05010930.PNG");
  EXPECT_EQ(Disk()[0]["CAT"], "SCENERY");
  EXPECT_EQ(Offered(), QStringList{Q(received_.File("new.png"))});
  f.Commands->Import->SetWatching(false);
  EXPECT_FALSE(f.Commands->Import->Watching());
}

// A decoder writes its picture a part at a time, with pauses shorter than
// the watch's settle time, and a JPEG cut short still decodes: the picture
// is offered only when it has stopped growing, and the log gets it whole.
TEST_F(ImportTest, WatchModeOffersAPictureOnlyOnceItHasStoppedGrowing) {
  TForm1& f = Open();
  f.Commands->Import->SetWatching(true, Q(received_.path()));
  // Noise, so that the JPEG is large and every part of it carries rows.
  QImage img(320, 256, QImage::Format_RGB32);
  QRandomGenerator noise(17);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, noise.generate() | 0xff000000u);
  QByteArray whole;
  QBuffer buffer(&whole);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
  ASSERT_TRUE(img.save(&buffer, "JPG", 90));
  QImage half;
  ASSERT_TRUE(
      half.loadFromData(whole.left(whole.size() / 2), "JPG"));  // cut short, it still decodes

  const QString path = Q(received_.File("growing.jpg"));
  qint64 size_when_offered = -1;
  Script({"", QMessageBox::NoButton, {}, {}, "SCENERY", [&](const ModalQuestion& q) {
            size_when_offered = QFileInfo(q.choices.value(0)).size();
            return q.choices;
          }});
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  const int parts = 8;
  for (int i = 0; i < parts; ++i) {
    qint64 from = whole.size() * i / parts, to = whole.size() * (i + 1) / parts;
    ASSERT_EQ(out.write(whole.mid(from, to - from)), to - from);
    ASSERT_TRUE(out.flush());
    QTest::qWait(FolderWatch::kSettleMs * 2 / 5);
    if (i + 1 < parts) ASSERT_EQ(Disk().size(), 0u) << "offered after part " << i + 1;
  }
  out.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Disk().size() == 1; }, 10000));
  EXPECT_EQ(size_when_offered, whole.size());
  LoadedPicture copied;
  ASSERT_TRUE(ReadPictureFile(Q(dir_.File(Disk()[0]["PIXNAME"])), copied));
  EXPECT_EQ(copied.image.convertToFormat(QImage::Format_RGB32),
            QImage::fromData(whole, "JPG").convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(f.Commands->Import->Watch()->Waiting(), 0);
}

// A picture that comes while the user is choosing among others is offered
// once that choice is made.
TEST_F(ImportTest, WatchModeOffersAPictureThatCameDuringAChoiceAfterIt) {
  TForm1& f = Open();
  f.Commands->Import->SetWatching(true, Q(received_.path()));
  Script({"", QMessageBox::NoButton, {}, {}, "CQ", [&](const ModalQuestion& q) {
            // The user takes a while; the decoder saves the next picture.
            Receive("second.png", QDateTime(QDate(2026, 6, 2), QTime(8, 2)), Qt::blue);
            QTest::qWait(FolderWatch::kSettleMs * 4);
            return q.choices;
          }});
  Script(
      {"", QMessageBox::NoButton, {}, {}, "CQ", [](const ModalQuestion& q) { return q.choices; }});
  Receive("first.png", QDateTime(QDate(2026, 6, 2), QTime(8, 1)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Disk().size() == 2; }, 10000));
  QStringList offered;
  for (const Asked& a : asked_)
    if (a.kind == ModalKind::kImportChoice) offered << a.choices;
  EXPECT_EQ(offered,
            QStringList({Q(received_.File("first.png")), Q(received_.File("second.png"))}));
  EXPECT_EQ(Disk()[1]["PIXNAME"], "06020802.PNG");
}

// A file that stops changing but is no picture is not offered; when it is
// written again as a picture, it is.
TEST_F(ImportTest, WatchModeWaitsForAFileThatDoesNotDecodeUntilItChanges) {
  TForm1& f = Open();
  f.Commands->Import->SetWatching(true, Q(received_.path()));
  kelvane::testing::WriteFileBytes(received_.File("broken.png"), "not a picture at all");
  QTest::qWait(FolderWatch::kSettleMs * 4);
  EXPECT_TRUE(Offered().isEmpty());
  EXPECT_EQ(f.Commands->Import->Watch()->Waiting(), 1);

  Script(
      {"", QMessageBox::NoButton, {}, {}, "CQ", [](const ModalQuestion& q) { return q.choices; }});
  Receive("broken.png", QDateTime(QDate(2026, 6, 2), QTime(7, 45)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Disk().size() == 1; }, 10000));
  EXPECT_EQ(Offered(), QStringList{Q(received_.File("broken.png"))});
  EXPECT_EQ(Disk()[0]["PIXNAME"], "06020745.PNG");
  EXPECT_EQ(f.Commands->Import->Watch()->Waiting(), 0);
}

}  // namespace
}  // namespace kelvane::app::testing
