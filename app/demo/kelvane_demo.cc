// kelvane-demo: makes the demo log and takes screenshots of the window.
//
//   kelvane-demo make DIR             a dozen records with test-card pictures
//                                     in DIR (only when DIR holds no log yet)
//   kelvane-demo screenshot DIR FILE  the window on the log in DIR, as PNG
//   kelvane-demo gallery DIR FILE     the gallery of the log in DIR, as PNG
//
// Both run without a display (Qt's offscreen platform unless one is set).
#include <Magick++.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/gallery_view.h"
#include "app/lead_bitmap.h"
#include "app/log_commands.h"
#include "app/log_table.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/pictures.h"
#include "app/startup.h"
#include "components/tz_dbf.h"

namespace {

// One station of the demo log. An empty string leaves its field blank, and the extension of pix
// decides which format SavePicture writes.
struct DemoRecord {
  const char* call;
  const char* name;
  const char* cat;
  const char* qth;
  const char* country;
  const char* email;
  const char* hpage;
  const char* rem;
  const char* pix;
};

// Made-up stations; the addresses use the example domains.
const DemoRecord kDemo[] = {
    {"DL1KV", "KLAUS", "SCENERY", "HAMBURG", "GERMANY", "dl1kv@example.org",
     "www.example.org/dl1kv", "HARBOUR AT DUSK, SCOTTIE 1", "DL1KV.JPG"},
    {"G4XYZ", "PETER", "CQ", "BRISTOL", "ENGLAND", "g4xyz@example.net", "", "CQ CARD, MARTIN 1",
     "G4XYZ.BMP"},
    {"JA1SST", "HIROSHI", "MUGSHOT", "TOKYO", "JAPAN", "ja1sst@example.jp", "www.example.jp/ja1sst",
     "OPERATOR AT THE RIG", "JA1SST.PNG"},
    {"VK2PIC", "BRUCE", "ANIMALS", "SYDNEY", "AUSTRALIA", "", "", "KANGAROO, PD120", "VK2PIC.PCX"},
    {"W1AW", "HIRAM", "73", "NEWINGTON", "USA", "w1aw@example.com", "www.example.com",
     "BEST 73 CARD", "W1AW.TGA"},
    {"F5ABC", "MARIE", "YL", "LYON", "FRANCE", "f5abc@example.fr", "", "YL OPERATOR", "F5ABC.TIF"},
    {"PA3TV", "JAN", "BIRDS", "UTRECHT", "NETHERLANDS", "pa3tv@example.nl", "",
     "HERON IN THE POLDER", "PA3TV.JPG"},
    {"OH2SST", "MATTI", "XMAS", "HELSINKI", "FINLAND", "", "www.example.fi/oh2sst", "MERRY XMAS",
     "OH2SST.BMP"},
    {"I2CAR", "LUCA", "CARTOONS", "MILANO", "ITALY", "i2car@example.it", "", "CARTOON DUCK",
     "I2CAR.PNG"},
    {"EA4AIR", "PABLO", "AIRCRAFT", "MADRID", "SPAIN", "", "", "A320 ON FINAL", "EA4AIR.JPG"},
    {"SM5MIX", "SVEN", "MISC", "STOCKHOLM", "SWEDEN", "sm5mix@example.se", "", "TEST PATTERN",
     "SM5MIX.PCX"},
    {"ZL1DX", "AROHA", "CQDX", "AUCKLAND", "NEW ZEALAND", "zl1dx@example.nz", "www.example.nz",
     "CQ DX FROM ZL", "ZL1DX.JPG"},
};

// PCX and TGA go through Magick++, the others through Qt's image writer; both take the format from
// the extension. False means the picture was not written, with a message on stderr only from the
// Magick++ branch.
bool SavePicture(const QImage& card, const QString& path) {
  QString ext = QFileInfo(path).suffix().toLower();
  if (ext == "pcx" || ext == "tga") {
    QImage rgb = card.convertToFormat(QImage::Format_RGB888);
    try {
      // Magick++ reads the pixels as one unbroken run of three bytes each, while QImage pads rows
      // to multiples of four bytes. The widths in use need no padding: 640 pixels make 1920 bytes
      // and 320 make 960. A width such as 321 would skew the picture.
      Magick::Image m(rgb.width(), rgb.height(), "RGB", Magick::CharPixel, rgb.bits());
      if (ext == "tga") m.compressType(Magick::RLECompression);
      m.write(path.toLocal8Bit().toStdString());
      return true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kelvane-demo: %s\n", e.what());
      return false;
    }
  }
  QImageWriter writer(path);
  writer.setFormat(ext == "jpg" ? "JPEG" : ext.toUpper().toLatin1());
  return writer.write(card.convertToFormat(QImage::Format_RGB888));
}

// Pictures and log are reached by bare names, so the working directory has to be DIR before
// anything else. Each turn of the loop saves a picture and then appends the record that names it.
// Returns the exit code: 0 also when a log is there already, 1 on failure.
int MakeDemo(const QString& dir) {
  if (!QDir().mkpath(dir) || !QDir::setCurrent(dir)) {
    std::fprintf(stderr, "kelvane-demo: cannot use the directory %s\n", qPrintable(dir));
    return 1;
  }
  if (QFileInfo::exists("vestra.dbf")) return 0;  // made before: a log is never touched
  kelvane::app::InitImageLibrary();
  kelvane::app::StartKelvane();
  auto table = kelvane::app::MakeLogTable();
  kelvane::app::LoadLogTable(*table);
  int seed = 0;
  for (const DemoRecord& r : kDemo) {
    // Seeds 0, 3, 6 and 9 give 640 by 480, the other eight 320 by 240.
    int w = seed % 3 == 0 ? 640 : 320;  // some pictures are larger than the box
    int h = seed % 3 == 0 ? 480 : 240;
    QImage card =
        kelvane::app::TestCard(r.call, QString("%1 - %2").arg(r.qth, r.country), w, h, seed++);
    // The picture is saved first, so no record names a picture that failed to save.
    if (!SavePicture(card, r.pix)) return 1;
    table->ClearRecord();
    table->SetCField("CALL", r.call);
    table->SetCField("NAME", r.name);
    table->SetCField("CAT", r.cat);
    table->SetCField("QTH", r.qth);
    table->SetCField("COUNTRY", r.country);
    table->SetCField("EMAIL", r.email);
    table->SetCField("HPAGE", r.hpage);
    table->SetCField("REM", r.rem);
    table->SetCField("PIXNAME", r.pix);
    // Append runs only under the lock taken here; when it is refused the run ends with the records
    // added so far.
    if (!table->ALock()) return 1;
    table->Append();
    table->UnLock();
  }
  return 0;
}

// The window on the log in the working directory, as the program opens
// it; no one is there to answer a box.
std::unique_ptr<kelvane::app::TForm1> DemoWindow() {
  kelvane::app::StartKelvane();
  kelvane::app::SetModalAnswerer([](const kelvane::app::ModalQuestion&) {
    kelvane::app::ModalAnswer ok;
    ok.button = QMessageBox::Ok;
    return ok;
  });
  kelvane::app::Form1Options options;
  options.program_dir = QDir::currentPath();
  options.settings_file = QDir::current().filePath("kelvane.ini");
  auto form = std::make_unique<kelvane::app::TForm1>(options);
  form->show();
  return form;
}

bool SaveShot(const QPixmap& shot, const QString& target) {
  QDir().mkpath(QFileInfo(target).absolutePath());
  return shot.save(target, "PNG");
}

int Screenshot(const QString& dir, const QString& out) {
  QString target = QFileInfo(out).absoluteFilePath();
  if (!QDir::setCurrent(dir)) return 1;
  std::unique_ptr<kelvane::app::TForm1> form = DemoWindow();
  // Larger than the design size: the picture and the grid take the room.
  form->resize(900, 620);
  QApplication::processEvents();
  form->BitBtn12Click();
  QApplication::processEvents();
  QApplication::processEvents();
  return SaveShot(form->grab(), target) ? 0 : 1;
}

// The gallery window on the log in DIR, once every thumbnail is made; they
// are made into a scratch cache, never the user's.
int GalleryScreenshot(const QString& dir, const QString& out) {
  QString target = QFileInfo(out).absoluteFilePath();
  if (!QDir::setCurrent(dir)) return 1;
  QTemporaryDir cache;
  std::unique_ptr<kelvane::app::TForm1> form = DemoWindow();
  form->Commands->ThumbnailCache = cache.path();
  form->Commands->GalleryAction->trigger();
  kelvane::app::GalleryView* gallery = form->Commands->Gallery;
  gallery->resize(720, 470);
  QElapsedTimer waited;
  waited.start();
  // Painting asks for the thumbnails in view; the shot waits for them.
  do {
    gallery->grab();
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  } while ((gallery->Filling() || gallery->Pending() > 0) && waited.elapsed() < 60000);
  QApplication::processEvents();
  return SaveShot(gallery->grab(), target) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == "make") return MakeDemo(args[2]);
  if (args.size() == 4 && args[1] == "screenshot") return Screenshot(args[2], args[3]);
  if (args.size() == 4 && args[1] == "gallery") return GalleryScreenshot(args[2], args[3]);
  std::fprintf(stderr,
               "usage: kelvane-demo make DIR | kelvane-demo screenshot DIR FILE.png | "
               "kelvane-demo gallery DIR FILE.png\n");
  return 2;
}
