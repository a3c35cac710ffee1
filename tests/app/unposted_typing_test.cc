// Typing that was not posted is never lost: every command that would drop
// it asks "Post the changes?" first (Yes posts, No drops, Cancel keeps the
// typing and the command does not run).
#include <QListView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/gallery_view.h"
#include "app/log_commands.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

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
