// Pictures that carry their record, with the real exiv2: every picture
// format the window reads, made here; the data read back with exiv2 itself
// and the picture still read by the window's decoder.
#include <QClipboard>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "app/lead_bitmap.h"
#include "app/log_commands.h"
#include "app/picture_import.h"
#include "logbook/picture_metadata.h"
#include "tests/app/picture_fixtures.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

using kelvane::testing::ReadFileBytes;
using logbook::CarriedRecord;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// A metadata key as exiv2 reads it from the file; empty when missing.
std::string Exiv2Value(const std::string& path, const std::string& key) {
  auto image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  // rfind() from position 0 matches only at the start of the key. A key with neither prefix is
  // looked up as EXIF.
  if (key.rfind("Xmp.", 0) == 0) {
    auto it = image->xmpData().findKey(Exiv2::XmpKey(key));
    return it == image->xmpData().end() ? "" : it->toString();
  }
  if (key.rfind("Iptc.", 0) == 0) {
    auto it = image->iptcData().findKey(Exiv2::IptcKey(key));
    return it == image->iptcData().end() ? "" : it->toString();
  }
  auto it = image->exifData().findKey(Exiv2::ExifKey(key));
  return it == image->exifData().end() ? "" : it->toString();
}

// The texts hold two-byte UTF-8 letters, quotes and an ampersand, so encoding and XML escaping are
// tested along with the plain fields. The last member, original, stays empty.
CarriedRecord Sample() {
  return {"DL1ABC", "M\xC3\x9CLLER", "K\xC3\x96LN", "GERMANY", "BIRDS", "SAYS \"HI\" & 73"};
}

// Runs each format through the same steps: write a plain picture, embed the record, read it back
// by two routes, embed a smaller record, and decode the picture again.
TEST(CarriedRecordTest, FormatsWithMetadataCarryTheRecordAndOthersStayAsTheyAre) {
  EnsureApp();
  kelvane::testing::TempDir dir;
  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(QColor(20, 90, 200));
  for (const std::string& ext : EveryPictureExtension()) {
    SCOPED_TRACE(ext);
    std::string path = dir.File("p." + ext);
    WritePicture(img, path);
    std::string bytes = ReadFileBytes(path);
    std::string before = bytes;
    bool holds = ext == "JPG" || ext == "PNG" || ext == "TIF";
    // The result is compared with holds, so a format that wrongly accepts the record fails just as
    // one that wrongly refuses it.
    ASSERT_EQ(logbook::EmbedRecord(&bytes, Sample()), holds);
    if (!holds) {
      EXPECT_EQ(bytes, before);
      continue;
    }
    kelvane::testing::WriteFileBytes(path, bytes);
    EXPECT_EQ(Exiv2Value(path, "Xmp.kelvane.Call"), "DL1ABC");
    EXPECT_EQ(Exiv2Value(path, "Xmp.kelvane.Name"), "M\xC3\x9CLLER");
    EXPECT_EQ(Exiv2Value(path, "Xmp.kelvane.Remarks"), "SAYS \"HI\" & 73");
    // The category was stored as a bag with one item, which reads back as the bare word.
    EXPECT_EQ(Exiv2Value(path, "Xmp.dc.subject"), "BIRDS");
    if (ext != "PNG") {
      EXPECT_EQ(Exiv2Value(path, "Iptc.Application2.City"), "K\xC3\x96LN");
      EXPECT_EQ(Exiv2Value(path, "Iptc.Application2.ObjectName"), "DL1ABC");
      EXPECT_EQ(Exiv2Value(path, "Exif.Image.Artist"), "DL1ABC");
      // Traces PutExif with all parts present: call, space and name, then ", " and the place
      // "KÖLN, GERMANY", then ": " and the remarks.
      EXPECT_EQ(Exiv2Value(path, "Exif.Image.ImageDescription"),
                "DL1ABC M\xC3\x9CLLER, K\xC3\x96LN, GERMANY: SAYS \"HI\" & 73");
    }
    CarriedRecord back;
    ASSERT_TRUE(logbook::ReadCarriedRecord(bytes, &back));
    EXPECT_EQ(back.qth, "K\xC3\x96LN");
    EXPECT_EQ(back.category, "BIRDS");
    // Written again with fewer fields: the old values go.
    CarriedRecord less = Sample();
    // Put() erases the old name and, as the new text is empty, adds nothing in its place.
    less.name.clear();
    ASSERT_TRUE(logbook::EmbedRecord(&bytes, less));
    // back still holds the name from the first read. A successful read assigns the whole record,
    // which is why the name can be expected empty below.
    ASSERT_TRUE(logbook::ReadCarriedRecord(bytes, &back));
    EXPECT_EQ(back.name, "");
    EXPECT_EQ(back.call, "DL1ABC");
    // Still the same picture for the window's decoder.
    kelvane::testing::WriteFileBytes(path, bytes);
    LoadedPicture picture;
    ASSERT_TRUE(ReadPictureFile(Q(path), picture));
    EXPECT_EQ(picture.image.size(), QSize(60, 40));
  }
  CarriedRecord none;
  // exiv2 throws on bytes of no known image type, and ReadCarriedRecord must turn that into false.
  EXPECT_FALSE(logbook::ReadCarriedRecord("not a picture", &none));
}

// Follows three ways a picture gets its record in the window: posting an edited record, pasting a
// new picture and importing a folder. Each result is read from the file on disk.
TEST_F(WindowTest, PostPasteAndImportWriteTheRecordIntoThePicture) {
  TForm1& f = Open();
  MakePicture("OLD.BMP");
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(Qt::red);
  WritePicture(img, dir_.File("W1AW.JPG"));
  Seed({{"CALL", "W1AW"}, {"CAT", "CQ"}, {"PIXNAME", "W1AW.JPG"}});
  Seed({{"CALL", "ZZ1BMP"}, {"PIXNAME", "OLD.BMP"}});
  // Kept to compare with the file after its record has been posted.
  std::string bmp = ReadFileBytes(dir_.File("OLD.BMP"));

  // Post: the typed name goes into the picture.
  Log().GoTop();
  f.TzGrid1->TableChanged();
  // The typing below edits the current record, so the test stops here if that is another one.
  ASSERT_EQ(Current("CALL"), "W1AW");
  f.TzEdit3->setFocus();
  Type(f.TzEdit3, "hiram");
  Click(f.editRec);
  // Typed in small letters, stored in capitals.
  EXPECT_EQ(Exiv2Value(dir_.File("W1AW.JPG"), "Xmp.kelvane.Name"), "HIRAM");
  // The category was seeded and not typed now, so this shows that a post writes the whole record
  // and not just the edited field.
  EXPECT_EQ(Exiv2Value(dir_.File("W1AW.JPG"), "Xmp.kelvane.Category"), "CQ");
  // A bitmap holds no metadata: its record's post leaves it as it was.
  Log().Go(2);
  f.TzEdit3->setFocus();
  Type(f.TzEdit3, "x");
  Click(f.editRec);
  EXPECT_EQ(ReadFileBytes(dir_.File("OLD.BMP")), bmp);

  // Paste and add: the new record's category.
  Log().GoTop();
  QApplication::clipboard()->setImage(img);
  // The answers are queued before the click, in the order the dialogs come: first the question,
  // then the file name.
  Script({"Do you want to paste", QMessageBox::Yes, {}});
  Script({"", QMessageBox::NoButton, Q(dir_.File("PASTED.JPG"))});
  Click(f.CMDsAVE);
  EXPECT_EQ(Exiv2Value(dir_.File("PASTED.JPG"), "Xmp.kelvane.Category"), "CQ");

  // Import: the remark of its time.
  kelvane::testing::TempDir received;
  WritePicture(img, received.File("rx.png"));
  QFile rx(Q(received.File("rx.png")));
  // setFileTime() works only on an open file.
  ASSERT_TRUE(rx.open(QIODevice::ReadWrite));
  ASSERT_TRUE(rx.setFileTime(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6)),
                             QFileDevice::FileModificationTime));
  rx.close();
  Script(
      {"", QMessageBox::NoButton, {}, {}, "YL", [](const ModalQuestion& q) { return q.choices; }});
  ASSERT_EQ(f.Commands->Import->ImportFolder(Q(received.path())), 1);
  // The file time gives both the name and the remark. 2026-02-03 04:05:06 becomes 02030405, that
  // is month, day, hour and minute, while the remark also keeps the year and the seconds.
  EXPECT_EQ(Exiv2Value(dir_.File("02030405.PNG"), "Xmp.kelvane.Remarks"),
            "RECEIVED 2026-02-03 04:05:06");
  EXPECT_EQ(Exiv2Value(dir_.File("02030405.PNG"), "Xmp.kelvane.Category"), "YL");
}

TEST_F(WindowTest, FindFileNameOffersThePicturesDataForTheEmptyFields) {
  TForm1& f = Open();
  QImage img(64, 48, QImage::Format_RGB32);
  img.fill(Qt::green);
  std::string bytes;
  WritePicture(img, dir_.File("CARRIER.JPG"));
  bytes = ReadFileBytes(dir_.File("CARRIER.JPG"));
  ASSERT_TRUE(logbook::EmbedRecord(&bytes, Sample()));
  kelvane::testing::WriteFileBytes(dir_.File("CARRIER.JPG"), bytes);
  // Only the call and category are filled, and both differ from Sample(), so an overwritten field
  // would show as DL1ABC or BIRDS.
  Seed({{"CALL", "KEEP"}, {"CAT", "XMAS"}});
  Seed({{"CALL", "NO"}});
  Log().GoTop();
  f.TzGrid1->TableChanged();
  ASSERT_EQ(Current("CALL"), "KEEP");

  // Yes: the empty fields are filled, the call and category typed stay.
  Script({"", QMessageBox::NoButton, Q(dir_.File("CARRIER.JPG"))});
  Script({"carries station data", QMessageBox::Yes, {}});
  Click(f.BitBtn6);
  std::vector<DiskRecord> disk = Disk();
  EXPECT_EQ(disk[0]["CALL"], "KEEP");
  EXPECT_EQ(disk[0]["CAT"], "XMAS");
  // Ü is the two bytes C3 9C in the picture's UTF-8 and the single byte 9A in the table; Ö in the
  // next check goes from C3 96 to 99.
  EXPECT_EQ(disk[0]["NAME"], "M\x9aLLER");  // code page 437 in the table
  EXPECT_EQ(disk[0]["QTH"], "K\x99LN");
  EXPECT_EQ(disk[0]["COUNTRY"], "GERMANY");
  EXPECT_EQ(disk[0]["REM"], "SAYS \"HI\" & 73");
  EXPECT_EQ(disk[0]["PIXNAME"], "CARRIER.JPG");
  const Asked* question = nullptr;
  for (const Asked& a : asked_)
    if (a.text.contains("carries station data")) question = &a;
  // The pointer stays null when the question was never asked, so this must stop the test before it
  // is used.
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->text.contains(QString::fromUtf8("Name: MÜLLER")));
  // The call is already filled in the record, so the question must not offer it.
  EXPECT_FALSE(question->text.contains("Call:"));

  // No: only the file name is stored.
  Log().Go(2);
  Script({"", QMessageBox::NoButton, Q(dir_.File("CARRIER.JPG"))});
  Script({"carries station data", QMessageBox::No, {}});
  Click(f.BitBtn6);
  // The table is read again, since the earlier copy predates this click.
  disk = Disk();
  EXPECT_EQ(disk[1]["NAME"], "");
  EXPECT_EQ(disk[1]["PIXNAME"], "CARRIER.JPG");
}

}  // namespace
}  // namespace kelvane::app::testing
