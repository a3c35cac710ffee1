// The exports as a user runs them: kelvane --export-... on a real log (the
// program itself, without a window), and the window's Log menu under the
// table filter. What was written is read back: ADIF by its byte lengths,
// CSV with Python's csv module, the gallery with Python's HTML parser and in
// a real headless browser.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrl>

#include "app/log_commands.h"
#include "tests/app/picture_fixtures.h"
#include "tests/app/run_program.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

using kelvane::testing::ReadFileBytes;

const char kPython[] = "/usr/bin/python3";
const char kChromium[] = "/usr/bin/chromium";

// The ADIF data specifiers of each record: <NAME:LENGTH>DATA, LENGTH bytes.
std::vector<std::map<std::string, std::string>> AdifRecords(const std::string& text) {
  std::vector<std::map<std::string, std::string>> out;
  size_t at = text.find("<EOH>");
  EXPECT_NE(at, std::string::npos);
  std::map<std::string, std::string> rec;
  while ((at = text.find('<', at + 1)) != std::string::npos) {
    size_t close = text.find('>', at);
    std::string tag = text.substr(at + 1, close - at - 1);
    if (tag == "EOR") {
      out.push_back(rec);
      rec.clear();
      continue;
    }
    size_t colon = tag.find(':');
    size_t len = std::stoul(tag.substr(colon + 1));
    rec[tag.substr(0, colon)] = text.substr(close + 1, len);
    at = close + len;
  }
  return out;
}

// The solid colour of the picture of record i (distinct, far from the
// page's dark background).
QColor ColourOf(int i) {
  const QColor colours[] = {{230, 30, 30},  {30, 200, 30},  {30, 30, 230}, {240, 220, 20},
                            {220, 30, 220}, {30, 210, 210}, {250, 140, 0}};
  return colours[i % 7];
}

class ExportTest : public WindowTest {
 protected:
  // A log with one record per picture format (a solid colour each), one
  // record with code page 437 letters and markup in its texts and no
  // picture, and one deleted record.
  void MakeLog() {
    Open();
    const auto& exts = EveryPictureExtension();
    for (size_t i = 0; i < exts.size(); ++i) {
      std::string name = "PIC" + std::to_string(i) + "." + exts[i];
      QImage img(120, 90, QImage::Format_RGB32);
      img.fill(ColourOf(static_cast<int>(i)));
      WritePicture(img, dir_.File(name));
      Seed({{"CALL", "K" + std::to_string(i) + "AA"},
            {"CAT", i % 2 ? "CQ" : "BIRDS"},
            {"PIXNAME", name}});
    }
    Seed({{"CALL", "DL9XYZ"},
          {"NAME", "M\x9aLLER & <SONS>"},
          {"QTH", "K\x99LN"},
          {"COUNTRY", "GERMANY"},
          {"EMAIL", "dl9@example.org"},
          {"HPAGE", "http://dl9.example.org"},
          {"REM", "SAYS \"HI\", 73"},
          {"CAT", "MUGSHOT"}});
    Seed({{"CALL", "ZZ0DEL"}, {"CAT", "CQ"}});
    ASSERT_TRUE(Log().RLock());
    Log().DeleteRec();
    Log().UnLock();
    form_.reset();
  }

  ProgramRun Kelvane(const QStringList& args) { return RunProgram(KELVANE_APP_PATH, args); }
  QString Dir(const std::string& name = "") const {
    return QString::fromStdString(name.empty() ? dir_.path() : dir_.File(name));
  }
};

TEST_F(ExportTest, CommandLineWritesAdifCsvAndGalleryWithoutAWindow) {
  MakeLog();
  kelvane::testing::TempDir out;
  QString adi = QString::fromStdString(out.File("log.adi"));
  QString csv = QString::fromStdString(out.File("log.csv"));
  QString web = QString::fromStdString(out.File("web"));
  // Started elsewhere: --log and --pictures name the folders.
  ASSERT_EQ(::chdir(out.path().c_str()), 0);
  ProgramRun run = Kelvane({"--log", Dir(), "--pictures", Dir(), "--export-adif", adi,
                            "--export-csv", csv, "--export-gallery", web});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out.File("vestra.dbf"))));

  // ADIF: the records in call order, the deleted one left out, lengths in
  // bytes of UTF-8 ("MÜLLER & <SONS>" is 15 characters, 16 bytes).
  std::string adif = ReadFileBytes(adi.toStdString());
  auto records = AdifRecords(adif);
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[0]["CALL"], "DL9XYZ");
  EXPECT_EQ(records[0]["NAME"], "M\xC3\x9CLLER & <SONS>");
  EXPECT_NE(adif.find("<NAME:16>M\xC3\x9CLLER"), std::string::npos);
  EXPECT_EQ(records[0]["QTH"], "K\xC3\x96LN");
  EXPECT_EQ(records[0]["WEB"], "http://dl9.example.org");
  EXPECT_EQ(records[0]["COMMENT"], "SAYS \"HI\", 73");
  EXPECT_EQ(records[0]["APP_KELVANE_CATEGORY"], "MUGSHOT");
  EXPECT_EQ(records[1]["CALL"], "K0AA");
  EXPECT_EQ(records[1]["APP_KELVANE_PICTURE"], "PIC0.JPG");
  for (auto& r : records) EXPECT_EQ(r["MODE"], "SSTV");

  // CSV: read with Python's csv module.
  ProgramRun py = RunProgram(kPython, {"-c",
                                       "import csv,json,sys\n"
                                       "rows=list(csv.reader(open(sys.argv[1],newline='',"
                                       "encoding='utf-8')))\n"
                                       "print(json.dumps(rows))",
                                       csv});
  ASSERT_EQ(py.status, 0) << py.err.toStdString();
  QJsonArray rows = QJsonDocument::fromJson(py.out.toUtf8()).array();
  ASSERT_EQ(rows.size(), 9);
  EXPECT_EQ(rows[0].toArray().first().toString(), "call");
  EXPECT_EQ(rows[0].toArray().size(), 9);
  QJsonArray dl9 = rows[1].toArray();
  EXPECT_EQ(dl9[0].toString(), "DL9XYZ");
  EXPECT_EQ(dl9[1].toString(), QString::fromUtf8("MÜLLER & <SONS>"));
  EXPECT_EQ(dl9[7].toString(), "SAYS \"HI\", 73");
  for (const auto& r : rows) EXPECT_NE(r.toArray()[0].toString(), "ZZ0DEL");

  // Gallery: parsed by Python's HTML parser; every thumbnail and link
  // names a file written beside the page.
  ProgramRun html = RunProgram(kPython, {"-c",
                                         "import html.parser,json,sys\n"
                                         "class P(html.parser.HTMLParser):\n"
                                         "  def __init__(s):\n"
                                         "    super().__init__(); s.imgs=[]; s.links=[]; "
                                         "s.figs=0; s.text=''\n"
                                         "  def handle_starttag(s,t,a):\n"
                                         "    a=dict(a)\n"
                                         "    if t=='img': s.imgs.append(a['src'])\n"
                                         "    if t=='a': s.links.append(a['href'])\n"
                                         "    if t=='figure': s.figs+=1\n"
                                         "  def handle_data(s,d): s.text+=d+'|'\n"
                                         "p=P(); p.feed(open(sys.argv[1],encoding='utf-8')"
                                         ".read())\n"
                                         "print(json.dumps({'imgs':p.imgs,'links':p.links,"
                                         "'figs':p.figs,'text':p.text}))",
                                         web + "/index.html"});
  ASSERT_EQ(html.status, 0) << html.err.toStdString();
  QJsonObject page = QJsonDocument::fromJson(html.out.toUtf8()).object();
  EXPECT_EQ(page["figs"].toInt(), 8);
  QJsonArray imgs = page["imgs"].toArray(), links = page["links"].toArray();
  ASSERT_EQ(imgs.size(), 7);
  ASSERT_EQ(links.size(), 7);
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(QFileInfo::exists(web + "/" + imgs[i].toString()))
        << imgs[i].toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(web + "/" + links[i].toString()))
        << links[i].toString().toStdString();
  }
  // The original is copied as it is; a format browsers cannot show is
  // linked as PNG.
  EXPECT_EQ(ReadFileBytes(web.toStdString() + "/pictures/PIC2.PCX"),
            ReadFileBytes(dir_.File("PIC2.PCX")));
  EXPECT_TRUE(links.contains("pictures/PIC2.PCX.png"));
  EXPECT_TRUE(links.contains("pictures/PIC0.JPG"));
  QString text = page["text"].toString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("MÜLLER & <SONS>|"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("KÖLN, GERMANY|"))) << text.toStdString();
  EXPECT_FALSE(text.contains("ZZ0DEL"));
}

TEST_F(ExportTest, TheGalleryRendersInAHeadlessBrowserWithItsThumbnails) {
  MakeLog();
  kelvane::testing::TempDir out;
  QString web = QString::fromStdString(out.File("web"));
  ProgramRun run = Kelvane({"--log", Dir(), "--pictures", Dir(), "--export-gallery", web});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  QString shot = QString::fromStdString(out.File("shot.png"));
  ProgramRun browser = RunProgram(
      kChromium,
      {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
       "--user-data-dir=" + QString::fromStdString(out.File("profile")), "--screenshot=" + shot,
       "--window-size=1200,900", QUrl::fromLocalFile(web + "/index.html").toString()},
      120000);
  ASSERT_EQ(browser.status, 0) << browser.err.toStdString();
  QImage page(shot);
  ASSERT_FALSE(page.isNull());
  // Each picture's colour covers most of its 120 x 90 thumbnail.
  for (int i = 0; i < 6; ++i) {
    QColor want = ColourOf(i);
    int hits = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        QColor c = page.pixelColor(x, y);
        if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                std::abs(c.blue() - want.blue()) <
            60)
          ++hits;
      }
    EXPECT_GT(hits, 120 * 90 / 2) << "thumbnail " << i << " not rendered";
  }
}

TEST_F(ExportTest, FailuresEndWithANonZeroStatusAndAClearMessage) {
  MakeLog();
  ProgramRun run = Kelvane({"--log", Dir(), "--export-csv", Dir("no/such/folder/x.csv")});
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(run.err.contains("cannot write " + Dir("no/such/folder/x.csv")))
      << run.err.toStdString();

  // Targets that cannot be what the option asks for.
  kelvane::testing::WriteFileBytes(dir_.File("a file"), "x");
  const struct {
    const char* option;
    QString target;
    QString message;
  } targets[] = {
      {"--export-csv", Dir("no/such/folder/x.csv"),
       "the folder " + Dir("no/such/folder") + " does not exist"},
      {"--export-adif", Dir("no such/x.adi"), "the folder " + Dir("no such") + " does not exist"},
      {"--export-csv", Dir(), "cannot write " + Dir() + ": it is a folder"},
      {"--export-adif", Dir(), "cannot write " + Dir() + ": it is a folder"},
      {"--export-gallery", Dir("a file"),
       Dir("a file") + " is a file; give a folder for the gallery"},
      {"--export-csv", Dir("vestra.dbf"), "it is a file of the log itself"},
      {"--export-adif", Dir("call.ndx"), "it is a file of the log itself"},
  };
  for (const auto& t : targets) {
    SCOPED_TRACE(t.target.toStdString());
    run = Kelvane({"--log", Dir(), t.option, t.target});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains(t.message)) << run.err.toStdString();
  }
  EXPECT_EQ(ReadFileBytes(dir_.File("a file")), "x");
  // The log is whole: it exports as before.
  run = Kelvane({"--log", Dir(), "--export-csv", Dir("after.csv")});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(Disk().size(), 9u);

  kelvane::testing::TempDir empty;
  run = Kelvane({"--log", QString::fromStdString(empty.path()), "--export-adif",
                 QString::fromStdString(empty.File("x.adi"))});
  EXPECT_NE(run.status, 0);
  EXPECT_TRUE(run.err.contains("there is no log (vestra.dbf) in")) << run.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(empty.File("vestra.dbf"))));

  run = Kelvane({"--export-csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.contains("--export-csv needs a value")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("usage: kelvane"));
}

// "-" names standard output: the export goes there, the same as into a
// file, and nothing else does; no file "-" is made. Also when Qt's own
// options send the program through the window's start.
TEST_F(ExportTest, ADashWritesTheExportToStandardOutputAndNothingElse) {
  MakeLog();
  kelvane::testing::TempDir out;
  ASSERT_EQ(::chdir(out.path().c_str()), 0);
  const struct {
    const char* option;
    const char* file;
    QStringList qt_options;
  } cases[] = {
      {"--export-csv", "log.csv", {}},
      {"--export-adif", "log.adi", {}},
      {"--export-csv", "log.csv", {"-platform", "offscreen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.qt_options.join(' ').toStdString());
    QString file = QString::fromStdString(out.File(c.file));
    ProgramRun to_file = Kelvane(c.qt_options + QStringList{"--log", Dir(), c.option, file});
    ASSERT_EQ(to_file.status, 0) << to_file.err.toStdString();
    ProgramRun piped = Kelvane(c.qt_options + QStringList{"--log", Dir(), c.option, "-"});
    ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out.File("-"))));
    EXPECT_FALSE(QFileInfo::exists(Dir("-")));
    std::string written = ReadFileBytes(file.toStdString());
    std::string shown = piped.out.toStdString();
    if (std::string(c.option) == "--export-adif") {
      // The header carries the time of the export; the records are the same.
      auto records = AdifRecords(shown);
      EXPECT_EQ(records.size(), 8u);
      EXPECT_EQ(records, AdifRecords(written));
      EXPECT_EQ(shown.substr(0, shown.find("<CREATED_TIMESTAMP")),
                written.substr(0, written.find("<CREATED_TIMESTAMP")));
      continue;
    }
    EXPECT_EQ(shown, written);
    ProgramRun py = RunProgram(kPython,
                               {"-c",
                                "import csv,json,sys\n"
                                "print(json.dumps(list(csv.reader(sys.stdin))))"},
                               60000, piped.out.toUtf8());
    ASSERT_EQ(py.status, 0) << py.err.toStdString();
    QJsonArray rows = QJsonDocument::fromJson(py.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0].toArray().first().toString(), "call");
    EXPECT_EQ(rows[1].toArray().first().toString(), "DL9XYZ");
  }
  // Standard output that cannot be written is told, with a failing status.
  ProgramRun full = RunProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" >/dev/full", KELVANE_APP_PATH,
                                           "--log", Dir(), "--export-csv", "-"});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(full.err.contains("cannot write to standard output")) << full.err.toStdString();
}

// A picture folder without the log's pictures: the gallery is written with
// their records, and the user is told how many pictures were not found.
TEST_F(ExportTest, AGalleryWithoutItsPicturesSaysSo) {
  MakeLog();
  kelvane::testing::TempDir elsewhere, out;
  QString web = QString::fromStdString(out.File("web"));
  ProgramRun run = Kelvane({"--log", Dir(), "--pictures", QString::fromStdString(elsewhere.path()),
                            "--export-gallery", web});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("7 of the pictures the log names are not in " +
                               QString::fromStdString(elsewhere.path())))
      << run.err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(web + "/index.html"));
  // With the pictures there, nothing to tell.
  run = Kelvane({"--log", Dir(), "--pictures", Dir(), "--export-gallery", web});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << run.err.toStdString();
}

// The log and its pictures belong to someone else and may only be read (a
// shared folder): the gallery is written all the same. Root, whom no mode
// bits stop, runs the program as nobody.
TEST_F(ExportTest, PicturesTheUserMayOnlyReadGoIntoTheGallery) {
  MakeLog();
  kelvane::testing::TempDir out;
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(out.path().c_str(), 0777), 0);
  for (const QString& name : QDir(Dir()).entryList(QDir::Files))
    ASSERT_EQ(::chmod(dir_.File(name.toStdString()).c_str(), 0444), 0);
  QString web = QString::fromStdString(out.File("web"));
  QStringList args = {"--log", Dir(), "--pictures", Dir(), "--export-gallery", web};
  QString program = KELVANE_APP_PATH;
  if (::geteuid() == 0) {
    args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
    program = "/usr/bin/setpriv";
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(out.path()));
  ProgramRun run = RunProgram(program, args, 60000, {}, env, QString::fromStdString(out.path()));
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(ReadFileBytes(web.toStdString() + "/pictures/PIC0.JPG"),
            ReadFileBytes(dir_.File("PIC0.JPG")));
  EXPECT_TRUE(QFileInfo::exists(web + "/thumbs/PIC0.JPG.jpg"));
}

// The window's export never writes over the log it shows.
TEST_F(ExportTest, TheWindowRefusesToExportOverTheLog) {
  MakeLog();
  TForm1& f = Open();
  const std::string before = ReadFileBytes(dir_.File("vestra.dbf"));
  Script({"", QMessageBox::NoButton, Dir("vestra.dbf")});
  Script({"it is a file of the log itself", QMessageBox::Ok});
  f.Commands->ExportCsvAction->trigger();
  EXPECT_EQ(ReadFileBytes(dir_.File("vestra.dbf")), before);
  EXPECT_EQ(Current("CALL"), "DL9XYZ");
}

TEST_F(ExportTest, TheWindowExportsUnderTheTableFilter) {
  MakeLog();
  TForm1& f = Open();
  f.ComboBox1->setEditText("CQ");
  QApplication::processEvents();
  QString csv = Dir("cq.csv"), adi = Dir("cq.adi");
  QString web = Dir("cqweb");
  Script({"", QMessageBox::NoButton, csv});
  f.Commands->ExportCsvAction->trigger();
  Script({"", QMessageBox::NoButton, adi});
  f.Commands->ExportAdifAction->trigger();
  Script({"", QMessageBox::NoButton, web});
  f.Commands->ExportGalleryAction->trigger();
  std::string text = ReadFileBytes(csv.toStdString());
  // K1AA, K3AA, K5AA: the CQ records; the deleted CQ record is left out.
  EXPECT_EQ(text,
            "call,name,cat,qth,country,email,hpage,rem,pixname\r\n"
            "K1AA,,CQ,,,,,,PIC1.BMP\r\nK3AA,,CQ,,,,,,PIC3.PNG\r\nK5AA,,CQ,,,,,,PIC5.TIF\r\n");
  EXPECT_EQ(AdifRecords(ReadFileBytes(adi.toStdString())).size(), 3u);
  EXPECT_TRUE(QFileInfo::exists(web + "/thumbs/PIC3.PNG.jpg"));
  EXPECT_FALSE(QFileInfo::exists(web + "/thumbs/PIC0.JPG.jpg"));
  // The export left the window where it was.
  EXPECT_EQ(Current("CALL"), "K1AA");
  EXPECT_EQ(f.Commands->LogMenu->title(), "&Log");
}

}  // namespace
}  // namespace kelvane::app::testing
