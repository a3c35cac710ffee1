// Typing that was not posted is never lost: every command that would drop
// it asks "Post the changes?" first (Yes posts, No drops, Cancel keeps the
// typing and the command does not run).
#include <QTest>
#include <QTimer>
#include <functional>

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
