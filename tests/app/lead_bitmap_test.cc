/*
 * Checks the picture control from file to screen: what it decodes, the colour depth it reports,
 * what it refuses, what it saves, its clipboard traffic and its scaling. Pictures are drawn in
 * memory, written through Qt or ImageMagick into a temporary folder and loaded into a TLEADBitmap,
 * whose size, depth and pixels are compared with what was drawn. Several tests also read raw
 * header bytes, so that the control's answer is held against the file itself and not only against
 * its own decoder. Refusals are expected as LeadError exceptions.
 */
#include "app/lead_bitmap.h"

#include <Magick++.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImageWriter>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <functional>

#include "app/picture_view.h"
#include "tests/app/picture_fixtures.h"
#include "tests/app/qt_app.h"
#include "tests/support/temp_dir.h"

namespace kelvane::app {
namespace {

using kelvane::testing::ReadFileBytes;
using kelvane::testing::TempDir;
using kelvane::testing::WriteFileBytes;
using testing::SaveMagick;
using testing::SaveQt;
using testing::WpgFixture;

// A colour test picture: four coloured quadrants.
QImage ColourCard(int w, int h) {
  // RGB32 has no alpha channel, which is why files saved from this card in true colour are
  // expected to show 24 bits and not 32.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, w / 2, h / 2, QColor(200, 30, 30));
  // The right and lower parts take the remainder of the halving, so odd sizes are covered too: a
  // width of 41 gives 20 and 21 columns. Otherwise a strip of the uninitialised image would stay
  // unpainted.
  p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(30, 200, 30));
  p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(30, 30, 200));
  p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(240, 240, 20));
  return img;
}

// A picture of 256 colours (a ramp through the hues), for palettes of 8 bits.
QImage RampCard(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  // The hue is the pixel's running number modulo 256. A 32 by 16 card has 512 pixels and so runs
  // through the hues exactly twice, using each of the 256 values.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.setPixelColor(x, y, QColor::fromHsv((x + y * w) % 256, 200, 220));
  return img;
}

class LeadBitmapTest : public ::testing::Test {
 protected:
  // The control is a widget, and Qt needs an application object before a widget can be built.
  void SetUp() override { testing::EnsureApp(); }
  TempDir dir_;
};

TEST_F(LeadBitmapTest, LoadsEveryFormatOfTheOpenDialogWithItsColourDepth) {
  QImage card = ColourCard(40, 30);
  struct Case {
    const char* file;
    std::function<void(const std::string&)> make;
    int width, height, bits;
  } cases[] = {
      {"colour.JPG", [&](auto& p) { SaveQt(card, p, "JPEG"); }, 40, 30, 24},
      {"grey.jpg",
       [&](auto& p) { SaveQt(card.convertToFormat(QImage::Format_Grayscale8), p, "JPEG"); }, 40, 30,
       8},
      {"true.bmp", [&](auto& p) { SaveQt(card, p, "BMP"); }, 40, 30, 24},
      // Qt writes a palette of at most 16 colours with 4 bits, more with 8.
      {"palette.BMP",
       [&](auto& p) {
         // ColourCard would not do here: its four colours fit a palette of 4 bits, and the
         // expected 8 would not appear.
         SaveQt(RampCard(40, 30).convertToFormat(QImage::Format_Indexed8), p, "BMP");
       },
       40, 30, 8},
      {"mono.bmp", [&](auto& p) { SaveQt(card.convertToFormat(QImage::Format_Mono), p, "BMP"); },
       40, 30, 1},
      {"true.png", [&](auto& p) { SaveQt(card, p, "PNG"); }, 40, 30, 24},
      {"alpha.png",
       [&](auto& p) {
         QImage a = card.convertToFormat(QImage::Format_ARGB32);
         // One fully transparent pixel makes the alpha channel carry real information. Four
         // channels of 8 bits give the expected 32.
         a.setPixelColor(0, 0, QColor(0, 0, 0, 0));
         SaveQt(a, p, "PNG");
       },
       40, 30, 32},
      {"true.tif", [&](auto& p) { SaveQt(card, p, "TIFF"); }, 40, 30, 24},
      {"true.pcx", [&](auto& p) { SaveMagick(card, p, nullptr); }, 40, 30, 24},
      {"palette.pcx",
       [&](auto& p) { SaveMagick(card, p, [](Magick::Image& m) { m.type(Magick::PaletteType); }); },
       40, 30, 8},
      {"rle.tga",
       [&](auto& p) {
         // The compressed and the plain TGA expect the same 24 bits, since run-length packing must
         // not change the depth reported.
         SaveMagick(card, p, [](Magick::Image& m) { m.compressType(Magick::RLECompression); });
       },
       40, 30, 24},
      {"plain.TGA", [&](auto& p) { SaveMagick(card, p, nullptr); }, 40, 30, 24},
      {"bits.wpg", [&](auto& p) { WriteFileBytes(p, WpgFixture()); }, 16, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = dir_.File(c.file);
    c.make(path);
    // A new control for each case keeps the size and depth of the previous picture from passing
    // for those of this one.
    TLEADBitmap control;
    ASSERT_NO_THROW(control.LoadPicture(QString::fromStdString(path)));
    EXPECT_EQ(control.PictureWidth(), c.width);
    EXPECT_EQ(control.PictureHeight(), c.height);
    EXPECT_EQ(control.BitsPerPixel(), c.bits);
  }
}

// The palette depths that Qt widens when it decodes: the depth shown is
// that of the file (its header checked too, so the fixture is what it
// claims to be).
TEST_F(LeadBitmapTest, PalettePicturesShowTheDepthOfTheirFile) {
  auto palette = [](int colours, int depth) {
    // The captures are by value because the returned function is called after palette() has ended
    // and its parameters are gone.
    return [colours, depth](Magick::Image& m) {
      // The number of colours must be set before quantize(), which is the call that applies it to
      // the pixels. A depth of 0 leaves the choice to the writer.
      m.quantizeColors(colours);
      m.quantize();
      m.type(Magick::PaletteType);
      if (depth) m.depth(depth);
    };
  };
  auto byte = [](const std::string& bytes, size_t at) {
    // The cast keeps bytes above 0x7F from turning negative where char is signed. A position past
    // the end gives -1.
    return at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : -1;
  };
  struct Case {
    const char* file;
    QImage card;
    std::function<void(Magick::Image&)> adjust;
    size_t header_at;  // the header byte that holds the depth (0: not checked)
    int header_mask, header_value, bits;
  } cases[] = {
      {"BMP3:four.bmp", ColourCard(40, 30), palette(16, 0), 28, 0xFF, 4, 4},
      {"PNG8:four.png", ColourCard(40, 30),
       [&](Magick::Image& m) {
         palette(16, 0)(m);
         // Sixteen colours alone do not fix how many bits the file uses for an index, so the PNG
         // writer is told to use 4.
         m.defineValue("png", "bit-depth", "4");
       },
       24, 0xFF, 4, 4},
      {"four.tif", ColourCard(40, 30), palette(16, 4), 0, 0, 0, 4},
      // GIF: the low three bits of byte 10 give the colour table's size.
      {"eight.gif", RampCard(32, 16), palette(256, 0), 10, 0x07, 7, 8},
      {"two.gif", ColourCard(40, 30), palette(4, 0), 10, 0x07, 1, 2},
  };
  for (const Case& c : cases) {
    std::string spec = c.file;
    // Without a prefix, find() returns npos, and npos + 1 wraps to 0, so substr() gives the whole
    // name: "four.tif" stays as it is, while "BMP3:four.bmp" becomes "four.bmp".
    std::string name = spec.substr(spec.find(':') + 1);
    SCOPED_TRACE(name);
    std::string path = dir_.File(name);
    // A prefix such as "BMP3:" chooses ImageMagick's writer.
    size_t colon = spec.find(':');
    // The prefix has to stand before the whole path, not before the bare file name, so it is cut
    // off above and put back here.
    SaveMagick(c.card, colon == std::string::npos ? path : spec.substr(0, colon + 1) + path,
               c.adjust);
    if (c.header_at) {
      // For eight.gif the masked value 7 means 2^(7+1) = 256 table entries, hence 8 bits; for
      // two.gif the value 1 means 4 entries, hence 2 bits. The BMP and PNG headers hold the depth
      // itself, 4, at bytes 28 and 24.
      ASSERT_EQ(byte(ReadFileBytes(path), c.header_at) & c.header_mask, c.header_value);
    }
    TLEADBitmap control;
    ASSERT_NO_THROW(control.LoadPicture(QString::fromStdString(path)));
    EXPECT_EQ(control.PictureWidth(), c.card.width());
    EXPECT_EQ(control.BitsPerPixel(), c.bits);
  }
}

TEST_F(LeadBitmapTest, DecodedPixelsAreThePicturesOwn) {
  // The pixels must really be decoded, not just the header: check the
  // quadrant colours of a PCX (ImageMagick) and the halves of the WPG.
  std::string pcx = dir_.File("card.pcx");
  SaveMagick(ColourCard(40, 30), pcx, nullptr);
  TLEADBitmap control;
  control.LoadPicture(QString::fromStdString(pcx));
  // On a 40 by 30 card the quadrants meet at (20, 15), so (5, 5) is in the upper left and (35, 25)
  // in the lower right. PCX loses nothing, so the colours can be compared exactly.
  EXPECT_EQ(control.Picture().pixelColor(5, 5), QColor(200, 30, 30));
  EXPECT_EQ(control.Picture().pixelColor(35, 25), QColor(240, 240, 20));

  std::string wpg = dir_.File("bits.wpg");
  WriteFileBytes(wpg, WpgFixture());
  control.LoadPicture(QString::fromStdString(wpg));
  // The fixture is 16 pixels wide, so x = 1 and x = 7 lie in the left half and x = 9 in the right.
  // Comparing pixels with each other leaves open which two colours the halves have.
  EXPECT_EQ(control.Picture().pixelColor(1, 1), control.Picture().pixelColor(7, 7));
  EXPECT_NE(control.Picture().pixelColor(1, 1), control.Picture().pixelColor(9, 1));
}

TEST_F(LeadBitmapTest, RefusedRolesThrowTheirPropertyMessage) {
  // The cases share one control. The two failed loads must leave it empty, because the copy and
  // save cases after them rely on nothing being shown.
  TLEADBitmap control;
  std::string junk = dir_.File("junk.jpg");
  WriteFileBytes(junk, "this is not a picture");
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"missing file", [&] { control.LoadPicture(QString::fromStdString(dir_.File("none.jpg"))); },
       "Error setting property at index #18"},
      {"undecodable file", [&] { control.LoadPicture(QString::fromStdString(junk)); },
       "Error setting property at index #18"},
      {"copy with nothing shown", [&] { control.Copy(); }, "Error setting property at index #63"},
      {"save with nothing shown", [&] { control.Save(QString::fromStdString(dir_.File("x.jpg"))); },
       "Error setting property at index #65"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.call();
      // This records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const LeadError& e) {
      // A missing file and an undecodable one give the same text, so a caller cannot tell them
      // apart by the message.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_FALSE(control.HasPicture());
  EXPECT_EQ(control.BitsPerPixel(), 0);
}

TEST_F(LeadBitmapTest, SavesJpegOrBitmapByExtensionAtTwentyFourBits) {
  TLEADBitmap control;
  std::string src = dir_.File("src.png");
  QImage alpha = ColourCard(40, 30).convertToFormat(QImage::Format_ARGB32);
  alpha.setPixelColor(0, 0, QColor(0, 0, 0, 0));
  SaveQt(alpha, src, "PNG");
  control.LoadPicture(QString::fromStdString(src));
  // The loaded picture must really have 32 bits, or the 24 found in the saved files would prove no
  // conversion.
  ASSERT_EQ(control.BitsPerPixel(), 32);
  control.SetSaveBits(24);

  control.Save(QString::fromStdString(dir_.File("out.jpg")));
  std::string jpg = ReadFileBytes(dir_.File("out.jpg"));
  ASSERT_GE(jpg.size(), 3u);
  EXPECT_EQ(jpg.substr(0, 3), "\xFF\xD8\xFF");

  // The upper-case name also shows that the extension is matched without regard to case.
  control.Save(QString::fromStdString(dir_.File("OUT.BMP")));
  std::string bmp = ReadFileBytes(dir_.File("OUT.BMP"));
  // The checks below read up to byte 29, so at least 30 bytes are needed.
  ASSERT_GE(bmp.size(), 30u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);  // bits per pixel of the info header
  // The depth is a 16-bit field with its low byte first: 24 + 0 * 256 = 24.
  EXPECT_EQ(static_cast<uint8_t>(bmp[29]), 0);

  for (const char* name : {"out.jpg", "OUT.BMP"}) {
    TLEADBitmap again;
    again.LoadPicture(QString::fromStdString(dir_.File(name)));
    EXPECT_EQ(again.BitsPerPixel(), 24) << name;
    EXPECT_EQ(again.PictureWidth(), 40) << name;
  }
  // Other extensions are not written.
  EXPECT_THROW(control.Save(QString::fromStdString(dir_.File("out.png"))), LeadError);
  // The exception alone would not show this: the refused save must also leave no content under
  // that name.
  EXPECT_TRUE(ReadFileBytes(dir_.File("out.png")).empty());
}

TEST_F(LeadBitmapTest, PasteAndCopyGoThroughTheClipboard) {
  QClipboard* clip = QApplication::clipboard();
  // The clipboard is shared by the whole process, so text is put there first to displace an image
  // left by an earlier test.
  clip->setText("no picture here");
  TLEADBitmap control;
  EXPECT_FALSE(control.PasteAvailable());
  EXPECT_THROW(control.Paste(), LeadError);

  clip->setImage(ColourCard(50, 20));
  ASSERT_TRUE(control.PasteAvailable());
  control.Paste();
  // The size is read after this call, so the pasted picture has to outlast it.
  control.PasteDone();
  EXPECT_EQ(control.PictureWidth(), 50);
  EXPECT_EQ(control.PictureHeight(), 20);
  EXPECT_EQ(control.BitsPerPixel(), 24);

  // This replaces the image that was pasted from, so an image found on the clipboard afterwards
  // can only have come from Copy().
  clip->setText("gone");
  control.Copy();
  QImage copied = clip->image();
  EXPECT_EQ(copied.size(), QSize(50, 20));
  EXPECT_EQ(copied.pixelColor(45, 15), QColor(240, 240, 20));
}

TEST_F(LeadBitmapTest, PictureFitsTheAreaOrShows1To1WithScrollBarsAndTheWheelZooms) {
  std::string big = dir_.File("big.png");
  SaveQt(ColourCard(640, 480), big, "PNG");
  TLEADBitmap control;
  // The expected sizes below depend on the area, so the control is set to its minimum size instead
  // of whatever the layout would give.
  control.resize(control.minimumSize());
  control.show();
  control.LoadPicture(QString::fromStdString(big));
  QApplication::processEvents();
  // Fitted: the whole picture in the area, no scroll bars.
  EXPECT_TRUE(control.FitsArea());
  EXPECT_EQ(control.horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(control.verticalScrollBar()->maximum(), 0);
  QRect shown = control.Canvas()->PictureRect();
  EXPECT_EQ(shown.size(), QSize(320, 240));
  EXPECT_TRUE(control.viewport()->rect().contains(shown));
  // The scale follows from the sizes: 320 / 640 and 240 / 480 are both 0.5.
  EXPECT_DOUBLE_EQ(control.Scale(), 0.5);
  // 1:1: scroll bars, opened at the picture's centre.
  control.SetActualSize(true);
  QApplication::processEvents();
  EXPECT_TRUE(control.ActualSize());
  EXPECT_EQ(control.Canvas()->PictureRect().size(), QSize(640, 480));
  QScrollBar* h = control.horizontalScrollBar();
  EXPECT_GT(h->maximum(), 0);
  EXPECT_GT(control.verticalScrollBar()->maximum(), 0);
  // Half of an odd maximum is rounded, so a difference of one step is allowed.
  EXPECT_NEAR(h->value(), h->maximum() / 2, 1);
  // Off again: fitted.
  control.SetActualSize(false);
  QApplication::processEvents();
  EXPECT_EQ(control.Canvas()->PictureRect().size(), QSize(320, 240));
  // One notch of the wheel zooms in by a quarter, from the fitted scale.
  QPointF at = control.viewport()->rect().center();
  // An angle delta of 120 is one notch of a usual wheel in Qt's units.
  QWheelEvent wheel(at, control.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(control.viewport(), &wheel);
  QApplication::processEvents();
  EXPECT_FALSE(control.FitsArea());
  // 0.5 * 1.25 = 0.625, which turns 640 by 480 into 400 by 300. That is neither the fitted size
  // nor 1:1, and it is wider than the area, so the horizontal bar gets a range again.
  EXPECT_DOUBLE_EQ(control.Scale(), 0.625);
  EXPECT_EQ(control.Canvas()->PictureRect().size(), QSize(400, 300));
  EXPECT_GT(h->maximum(), 0);
}

TEST_F(LeadBitmapTest, APlaceholderStandsWhereNoPictureIs) {
  TLEADBitmap control;
  control.ShowPlaceholder("GONE.JPG\nnot found");
  // The placeholder is only text: it must not count as a picture, nor give the control a width or
  // a picture rectangle.
  EXPECT_FALSE(control.HasPicture());
  EXPECT_EQ(control.PictureWidth(), 0);
  EXPECT_EQ(control.PlaceholderText(), "GONE.JPG\nnot found");
  EXPECT_TRUE(control.Canvas()->PictureRect().isEmpty());
}

}  // namespace
}  // namespace kelvane::app
