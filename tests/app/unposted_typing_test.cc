// Typing that was not posted is never lost: every command that would drop
// it asks "Post the changes?" first (Yes posts, No drops, Cancel keeps the
// typing and the command does not run). A stop signal, with no one to ask,
// keeps the typing as a draft that the next start offers back.
#include <QListView>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/gallery_view.h"
#include "app/log_commands.h"
#include "app/stop_requests.h"
#include "app/window_settings.h"
#include "components/data_set.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

using kelvane::dsEdit;

constexpr char kPostQuestion[] = "Post the changes?";

class UnpostedTypingTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Fresh();
  }
  // A new log of three records, A current.
  void Fresh() {
    form_.reset();
    std::remove(dir_.File("vestra.dbf").c_str());
    std::remove(dir_.File("call.ndx").c_str());
    Open();
    SeedCalls({"A", "B", "C"});
    F().TzGrid1->TableChanged();
  }
  // Types a name into the current record (A) without posting it.
  void TypeName() {
    F().TzEdit3->setFocus();
    Type(F().TzEdit3, "new name");
  }
  // The gallery of the log, opened from the Log menu and filled, its
  // thumbnails cached in the test's own folder.
  GalleryView* OpenGallery() {
    F().Commands->ThumbnailCache = QString::fromStdString(dir_.File("thumbnails"));
    F().Commands->GalleryAction->trigger();
    GalleryView* g = F().Commands->Gallery;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !g->Filling() && g->Pending() == 0; }, 10000));
    return g;
  }
};

TEST_F(UnpostedTypingTest, EveryCommandThatWouldDropTheTypingAsksFirst) {
  const struct {
    const char* command;
    std::function<void()> run;
    std::function<void()> answer_rest;  // its own questions
  } commands[] = {
      {"next", [this] { Click(F().nextRec); }, nullptr},
      {"prior", [this] { Click(F().PrevRec); }, nullptr},
      {"add", [this] { Click(F().addRec); }, nullptr},
      {"search", [this] { Click(F().BitBtn8); },
       [this] {
         Step({"Search For", {}, 'C'});
       }},
      {"grid click",
       [this] {
         TTzGrid* g = F().TzGrid1;
         QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                           g->visualRect(g->IndexOfRow(2)).center());
         QApplication::processEvents();
       },
       nullptr},
      {"gallery click",
       [this] {
         GalleryView* g = OpenGallery();
         QListView* list = g->List();
         QModelIndex b = g->Model()->index(1);
         ASSERT_EQ(b.data().toString(), "B");
         ASSERT_TRUE(QTest::qWaitFor([&] { return list->visualRect(b).isValid(); }, 5000));
         QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list->visualRect(b).center());
         QApplication::processEvents();
       },
       nullptr},
      {"filter",
       [this] {
         QComboBox* list = F().ComboBox1;
         list->setCurrentText(list->currentText() == "NO FILTER" ? "MISC" : "NO FILTER");
       },
       nullptr},
      {"quit", [this] { Click(F().Button1); },
       [this] {
         Script({"Quit", QMessageBox::No, {}});
       }},
      {"close box", [this] { F().close(); },
       [this] {
         Script({"Quit", QMessageBox::No, {}});
       }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    // Cancel: the typing and the record stay, the command does not run.
    Fresh();
    TypeName();
    size_t before = Disk().size();
    Script({kPostQuestion, QMessageBox::Cancel, {}});
    c.run();
    QApplication::processEvents();
    EXPECT_EQ(Current("CALL"), "A");
    EXPECT_EQ(F().TzEdit3->text(), "NEW NAME");
    EXPECT_EQ(Disk().size(), before);
    EXPECT_EQ(Disk()[0]["NAME"], "");
    EXPECT_EQ(F().TzGrid1->Model()->CurrentRow(), 0);
    EXPECT_TRUE(F().isVisible());
    // Yes: posted, then the command runs.
    Script({kPostQuestion, QMessageBox::Yes, {}});
    if (c.answer_rest) c.answer_rest();
    c.run();
    EXPECT_EQ(Disk()[0]["NAME"], "NEW NAME");
    EXPECT_TRUE(F().isVisible());
  }
}

TEST_F(UnpostedTypingTest, NoDropsTheTypingAndTheCommandRuns) {
  TypeName();
  Script({kPostQuestion, QMessageBox::No, {}});
  Click(F().nextRec);
  EXPECT_EQ(Current("CALL"), "B");
  Click(F().PrevRec);  // nothing typed now: no question
  EXPECT_EQ(Current("CALL"), "A");
  EXPECT_EQ(F().TzEdit3->text(), "");
  EXPECT_EQ(Disk()[0]["NAME"], "");
}

TEST_F(UnpostedTypingTest, TheGalleryGoesToItsRecordAsTheAnswerSays) {
  const struct {
    QMessageBox::StandardButton answer;
    const char* current;    // the record current after the click
    const char* name_edit;  // what the name edit shows then
    const char* name_disk;  // A's name in the file
  } cases[] = {
      {QMessageBox::Yes, "C", "", "NEW NAME"},
      {QMessageBox::No, "C", "", ""},
      {QMessageBox::Cancel, "A", "NEW NAME", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Fresh();
    GalleryView* g = OpenGallery();
    // A click on the record being typed is no move: nothing asked.
    TypeName();
    emit g->List()->clicked(g->Model()->index(0));
    EXPECT_EQ(F().TzEdit3->text(), "NEW NAME");
    Script({kPostQuestion, c.answer, {}});
    emit g->List()->clicked(g->Model()->index(2));
    EXPECT_EQ(Current("CALL"), c.current);
    EXPECT_EQ(F().TzEdit3->text(), c.name_edit);
    EXPECT_EQ(Disk()[0]["NAME"], c.name_disk);
  }
}

// The slideshow moves from record to record: the first move away from
// typing asks, and Cancel ends the show with the typing kept.
TEST_F(UnpostedTypingTest, TheSlideshowAsksBeforeItLeavesTheTyping) {
  GalleryView* g = OpenGallery();
  TypeName();
  Script({kPostQuestion, QMessageBox::Cancel, {}});
  g->StartSlideshow(1);  // A, the record being typed, first
  EXPECT_TRUE(QTest::qWaitFor([&] { return answers_.empty(); }, 10000));
  EXPECT_FALSE(g->SlideshowRunning());
  EXPECT_EQ(Current("CALL"), "A");
  EXPECT_EQ(F().TzEdit3->text(), "NEW NAME");

  Script({kPostQuestion, QMessageBox::Yes, {}});
  g->StartSlideshow(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return answers_.empty(); }, 10000));
  EXPECT_TRUE(g->SlideshowRunning());
  EXPECT_EQ(Disk()[0]["NAME"], "NEW NAME");
  g->StopSlideshow();
}

TEST_F(UnpostedTypingTest, TheCloseBoxAsksTheQuitQuestion) {
  Script({"Are you sure that you want to Quit,  Exit now?", QMessageBox::No, {}});
  F().close();
  EXPECT_TRUE(F().isVisible());
  TypeName();
  Script({kPostQuestion, QMessageBox::Yes, {}});
  Script({"Are you sure that you want to Quit,  Exit now?", QMessageBox::Yes, {}});
  F().close();
  EXPECT_FALSE(F().isVisible());
  EXPECT_EQ(Disk()[0]["NAME"], "NEW NAME");
}

TEST_F(UnpostedTypingTest, TheApplicationAskedToEndClosesWithoutQuestions) {
  TypeName();
  // As the program's stop-signal handler does, in the running message loop.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(1); });  // never hang
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(F().isVisible());
  // The typing is kept for the next start, not posted.
  EXPECT_EQ(Disk()[0]["NAME"], "");
  TypingDraft draft = WindowSettings(SettingsFile()).Draft();
  EXPECT_EQ(draft.recno, 1);
  EXPECT_EQ(draft.call, "A");
  ASSERT_EQ(draft.fields.size(), 1u);
  EXPECT_EQ(draft.fields[0].first, "name");
  EXPECT_EQ(draft.fields[0].second, "NEW NAME");
}

// Stops the running window as a logout would, after typing `name` into
// the current record (A), and reopens it. The draft is then offered.
class StopDraftTest : public UnpostedTypingTest {
 protected:
  void StopWithTyping(const QString& name) {
    F().TzEdit3->setFocus();
    Type(F().TzEdit3, name);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(1); });  // never hang
    ASSERT_EQ(QApplication::exec(), 0);
    form_.reset();
  }
  void Reopen() {
    Open();
    QApplication::processEvents();  // the offer comes once the window is shown
  }
};

TEST_F(StopDraftTest, TheNextStartOffersTheDraftBack) {
  const struct {
    const char* answer_name;
    QMessageBox::StandardButton answer;
    const char* on_disk;  // the name in the log afterwards
    const char* in_form;  // the name the form shows
    bool still_unposted;  // the typing waits in the form
  } cases[] = {
      {"Yes", QMessageBox::Yes, "NEW NAME", "NEW NAME", false},
      {"No", QMessageBox::No, "", "", false},
      {"Cancel", QMessageBox::Cancel, "", "NEW NAME", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer_name);
    Fresh();
    StopWithTyping("new name");
    Script({"record 1 (A) were posted:\nName: NEW NAME\n\nPost the changes?", c.answer, {}});
    Reopen();
    EXPECT_EQ(Current("CALL"), "A");
    EXPECT_EQ(Disk()[0]["NAME"], c.on_disk);
    EXPECT_EQ(F().TzEdit3->text(), c.in_form);
    EXPECT_EQ(F().TzDbf1()->DataSet()->State() == dsEdit, c.still_unposted);
    // Offered once: the next start asks nothing.
    form_.reset();
    Reopen();
    EXPECT_EQ(Disk()[0]["NAME"], c.on_disk);
  }
}

TEST_F(StopDraftTest, ADraftWhoseRecordHasGoneBecomesANewRecord) {
  // Typed into B; another copy removes B before the next start.
  Click(F().nextRec);
  ASSERT_EQ(Current("CALL"), "B");
  StopWithTyping("lost name");
  {
    // The other copy has settings of its own.
    Form1Options other_copy;
    other_copy.program_dir = QString::fromStdString(dir_.path());
    other_copy.settings_file = QString::fromStdString(settings_dir_.File("other.ini"));
    OpenWith(other_copy);
    Click(F().nextRec);
    ASSERT_EQ(Current("CALL"), "B");
    Script({"Delete this record?", QMessageBox::Yes, {}});
    Click(F().BitBtn10);
    ASSERT_EQ(Disk().size(), 2u);
    form_.reset();
  }
  Script({"not in the log:\nName: LOST NAME\n\nPost the changes as a new record?",
          QMessageBox::Yes,
          {}});
  Reopen();
  std::vector<DiskRecord> disk = Disk();
  ASSERT_EQ(disk.size(), 3u);
  EXPECT_EQ(disk[2]["NAME"], "LOST NAME");
  EXPECT_EQ(disk[2]["CALL"], "");
  // A draft of another log is not offered here.
  TypingDraft other;
  other.log = QString::fromStdString(dir_.File("elsewhere/vestra.dbf"));
  other.recno = 1;
  other.call = "A";
  other.fields = {{"name", "X"}};
  form_.reset();
  WindowSettings(SettingsFile()).SetDraft(other);
  Reopen();
  EXPECT_EQ(Disk()[0]["NAME"], "");
}

// A real stop signal to a running copy of the window: this test program
// started again (StopSignalChild.DISABLED_TypeAndWait) types into the log
// and waits in its message loop; SIGTERM ends it; the next start here
// offers the typing back.
TEST_F(StopDraftTest, ASigtermToARunningWindowKeepsItsTyping) {
  form_.reset();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KELVANE_STOP_DIR", QString::fromStdString(dir_.path()));
  env.insert("KELVANE_STOP_SETTINGS", SettingsFile());
  child.setProcessEnvironment(env);
  child.start("/proc/self/exe", {"--gtest_filter=StopSignalChild.DISABLED_TypeAndWait",
                                 "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForStarted());
  QByteArray out;
  while (!out.contains("typed\n") && child.waitForReadyRead(60000)) out += child.readAll();
  ASSERT_TRUE(out.contains("typed\n")) << out.toStdString();
  child.terminate();  // SIGTERM
  ASSERT_TRUE(child.waitForFinished(60000));
  out += child.readAll();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
  EXPECT_EQ(Disk()[0]["NAME"], "");
  Script({"Post the changes?", QMessageBox::Yes, {}});
  Reopen();
  EXPECT_EQ(Disk()[0]["NAME"], "SIGNALLED");
}

class StopSignalChild : public WindowTest {};

TEST_F(StopSignalChild, DISABLED_TypeAndWait) {
  const char* dir = std::getenv("KELVANE_STOP_DIR");
  const char* settings = std::getenv("KELVANE_STOP_SETTINGS");
  if (!dir || !settings) GTEST_SKIP() << "started by ASigtermToARunningWindowKeepsItsTyping only";
  ASSERT_EQ(::chdir(dir), 0);
  Form1Options options;
  options.program_dir = QString::fromUtf8(dir);
  options.settings_file = QString::fromUtf8(settings);
  OpenWith(options);
  ASSERT_EQ(Current("CALL"), "A");
  F().TzEdit3->setFocus();
  Type(F().TzEdit3, "signalled");
  QuitOnStopSignals(qApp);
  std::printf("typed\n");
  std::fflush(stdout);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_FALSE(F().isVisible());
}

TEST_F(WindowTest, TypingOnAnEmptyLogBecomesItsFirstRecord) {
  TForm1& f = Open();
  f.TzEdit1->setFocus();
  Type(f.TzEdit1, "k1abc");
  Script({kPostQuestion, QMessageBox::Yes, {}});
  Click(f.addRec);
  std::vector<DiskRecord> disk = Disk();
  ASSERT_EQ(disk.size(), 2u);
  EXPECT_EQ(disk[0]["CALL"], "K1ABC");
  EXPECT_EQ(disk[1]["CALL"], "");
  // Posted straight away, the same.
  form_.reset();
  std::remove(dir_.File("vestra.dbf").c_str());
  std::remove(dir_.File("call.ndx").c_str());
  TForm1& g = Open();
  g.TzEdit1->setFocus();
  Type(g.TzEdit1, "k2abc");
  Click(g.editRec);
  ASSERT_EQ(Disk().size(), 1u);
  EXPECT_EQ(Disk()[0]["CALL"], "K2ABC");
  EXPECT_EQ(g.Label8->text(), "1");
}

}  // namespace
}  // namespace kelvane::app::testing
