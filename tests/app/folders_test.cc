// The folders of the user's choice: the log folder and the picture folder
// from the command line, the picture folder as the window's setting, and
// the pictures beside the log when the program's own folder cannot be
// written.
#include <QDir>

#include "app/lead_bitmap.h"
#include "app/log_commands.h"
#include "tests/app/run_program.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// How many of the questions asked contain `text`.
int AskedWith(const std::vector<Asked>& asked, const QString& text) {
  return static_cast<int>(std::count_if(asked.begin(), asked.end(),
                                        [&](const Asked& a) { return a.text.contains(text); }));
}

// The log, the pictures and the program each get a different folder, so a value that came from the
// wrong option shows up in the checks below.
TEST_F(WindowTest, LogAndPictureFoldersFromTheCommandLine) {
  kelvane::testing::TempDir log, pictures;
  Form1Options options;
  options.program_dir = Q(dir_.path());
  options.log_dir = Q(log.path());
  options.pictures_dir = Q(pictures.path());
  QImage img(50, 40, QImage::Format_RGB32);
  img.fill(Qt::green);
  // G.PNG is written only into the pictures folder. The width of 50 after the click therefore
  // shows that the picture was found through pictures_dir.
  ASSERT_TRUE(img.save(Q(pictures.File("G.PNG"))));
  TForm1& f = OpenWith(options);
  EXPECT_TRUE(QFileInfo::exists(Q(log.File("vestra.dbf"))));
  EXPECT_FALSE(QFileInfo::exists(Q(dir_.File("vestra.dbf"))));
  EXPECT_EQ(f.LogDir, Q(log.path()));
  // ProgramDir carries the picture folder with a closing slash, while LogDir is compared without
  // one.
  EXPECT_EQ(f.ProgramDir, Q(pictures.path()) + "/");
  Seed({{"CALL", "G0AA"}, {"PIXNAME", "G.PNG"}});
  Click(f.BitBtn12);
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 50);
  EXPECT_EQ(missing_boxes_, 0);
}

TEST_F(WindowTest, PictureFolderSettingIsKeptBetweenRunsAndTheCommandLineWins) {
  kelvane::testing::TempDir chosen, given;
  TForm1& f = Open();
  // The answer must be queued before trigger(), because the folder question is asked while the
  // action runs.
  Script({"", QMessageBox::NoButton, Q(chosen.path())});
  f.Commands->PictureFolderAction->trigger();
  EXPECT_TRUE(std::any_of(asked_.begin(), asked_.end(),
                          [](const Asked& a) { return a.kind == ModalKind::kDirectory; }));
  EXPECT_EQ(f.ProgramDir, Q(chosen.path()) + "/");
  EXPECT_EQ(QDir::currentPath(), Q(chosen.path()));
  // Cancel keeps the folder.
  Script({"", QMessageBox::NoButton, ""});
  f.Commands->PictureFolderAction->trigger();
  EXPECT_EQ(f.ProgramDir, Q(chosen.path()) + "/");

  form_.reset();
  // Choosing a folder also made it the working directory. Going back to dir_ before the next
  // opening means the chosen folder can only come from the stored setting, not from where the
  // process happens to stand.
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(Open().ProgramDir, Q(chosen.path()) + "/");
  form_.reset();
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  Form1Options options;
  options.program_dir = Q(dir_.path());
  options.pictures_dir = Q(given.path());
  // The setting still names the chosen folder here, so getting the given one shows that the option
  // overrides it.
  EXPECT_EQ(OpenWith(options).ProgramDir, Q(given.path()) + "/");
}

TEST_F(WindowTest, UnwritableProgramFolderPutsPicturesBesideTheLogAndTellsOnce) {
  Script({"keeps the pictures beside the log", QMessageBox::Ok});
  TForm1& f = Open("/proc");  // not writable, even for root
  // Pending events are run before counting, so a notice that is shown from the event loop is
  // counted too.
  QApplication::processEvents();
  EXPECT_EQ(f.ProgramDir, Q(dir_.path()) + "/");
  EXPECT_EQ(AskedWith(asked_, "cannot write into its own folder /proc"), 1);
  form_.reset();
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(Open("/proc").ProgramDir, Q(dir_.path()) + "/");
  QApplication::processEvents();
  // asked_ still holds the notice of the first opening, so a count of 1 means that the second
  // opening stayed silent.
  EXPECT_EQ(AskedWith(asked_, "beside the log"), 1) << "told twice";
}

TEST(KelvaneProgramTest, RefusesUnknownArgumentsAndPrintsItsUsage) {
  ProgramRun run = RunProgram(KELVANE_APP_PATH, {"--no-such-option"});
  // A refused argument ends with status 2 and text on the error stream, while requested help ends
  // with status 0 and text on standard output.
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.contains("unknown argument \"--no-such-option\"")) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains("usage: kelvane [--log DIR] [--pictures DIR]"));
  run = RunProgram(KELVANE_APP_PATH, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.contains("--export-gallery DIR")) << run.out.toStdString();
}

// Help, errors in the command line and folders that are not there are told
// before any window is made: they need no display, and no log is made in
// the folder the program was started from.
TEST(KelvaneProgramTest, CommandLineErrorsAreToldWithoutADisplay) {
  kelvane::testing::TempDir dir;
  const QString missing = Q(dir.File("no such folder ä"));
  kelvane::testing::WriteFileBytes(dir.File("a file"), "x");
  const QString file = Q(dir.File("a file"));
  const struct {
    QStringList args;
    int status;
    QString text;  // in the output (help) or the error output
  } cases[] = {
      {{"--help"}, 0, "--export-gallery DIR"},
      {{"--no-such-option"}, 2, "unknown argument \"--no-such-option\""},
      {{"--log"}, 2, "--log needs a value"},
      {{"--log", missing}, 2, "the folder of the log " + missing + " does not exist"},
      {{"--log", file}, 2, file + " is not a folder (--log names the folder of the log)"},
      {{"--pictures", missing}, 2, "the picture folder " + missing + " does not exist"},
      {{"--log", missing, "--export-csv", Q(dir.File("x.csv"))},
       2,
       "the folder of the log " + missing + " does not exist"},
  };
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    ProgramRun run = RunProgram(KELVANE_APP_PATH, c.args, 60000, {}, env, Q(dir.path()));
    EXPECT_EQ(run.status, c.status) << run.err.toStdString();
    EXPECT_TRUE((c.status == 0 ? run.out : run.err).contains(c.text)) << run.err.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(Q(dir.File("vestra.dbf"))));
}

}  // namespace
}  // namespace kelvane::app::testing
