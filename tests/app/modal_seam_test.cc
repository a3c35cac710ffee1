/*
 * Checks the layer that message boxes and file dialogs pass through, with a callback answering in
 * place of a user. A question reaches the installed answerer as a ModalQuestion, and its reply
 * comes back as the return value of the Ask call. The answerer and the quiet period after a closed
 * box outlive a single test, so the fixture ends the period before each test and removes the
 * answerer after it.
 */
#include "app/modal_seam.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/app/qt_app.h"

namespace kelvane::app {
namespace {

class ModalSeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApp();
    EndOwnDialogQuietPeriod();
  }
  // The answerers capture locals of the test body by reference, so none may stay installed once
  // that body has returned.
  void TearDown() override { SetModalAnswerer(nullptr); }
};

TEST_F(ModalSeamTest, FilterTextsBecomeQtNameFiltersMatchingEitherCase) {
  EXPECT_EQ(QtNameFilters("Jpeg|*.JPG|Windows BitMaps|*.BMP"),
            QStringList({"Jpeg (*.JPG *.jpg)", "Windows BitMaps (*.BMP *.bmp)"}));
  // A pattern already in the description is replaced, not doubled: "Jpeg  (*.jpg)" loses its
  // bracket and both spaces first. The case as written leads the pair.
  EXPECT_EQ(QtNameFilters("Jpeg  (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp"),
            QStringList({"Jpeg (*.jpg *.JPG)", "Bitmaps (*.bmp *.BMP)"}));
  EXPECT_TRUE(QtNameFilters("").isEmpty());
}

TEST_F(ModalSeamTest, TheAnswererGetsEveryQuestionAndItsAnswerComesBack) {
  std::vector<ModalQuestion> asked;
  SetModalAnswerer([&](const ModalQuestion& q) {
    asked.push_back(q);
    return ModalAnswer{QMessageBox::Yes, q.kind == ModalKind::kMessage ? QString() : "/tmp/x.jpg"};
  });
  EXPECT_EQ(AskMessage(nullptr, QMessageBox::Information, "Kelvane", "Sure?",
                       QMessageBox::Yes | QMessageBox::No),
            QMessageBox::Yes);
  EXPECT_EQ(AskSaveFile(nullptr, "Save", "/tmp", "Jpeg|*.jpg"), "/tmp/x.jpg");
  EXPECT_EQ(AskOpenFile(nullptr, "Open", "/var", "Bmp|*.bmp"), "/tmp/x.jpg");
  // Stops here on a wrong count, since the lines below index the vector.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].kind, ModalKind::kMessage);
  EXPECT_EQ(asked[0].icon, QMessageBox::Information);
  EXPECT_EQ(asked[0].text, "Sure?");
  EXPECT_EQ(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(asked[1].kind, ModalKind::kSaveFile);
  EXPECT_EQ(asked[1].filter, "Jpeg|*.jpg");
  EXPECT_EQ(asked[2].kind, ModalKind::kOpenFile);
  EXPECT_EQ(asked[2].directory, "/var");
}

TEST_F(ModalSeamTest, ClosingOneOfTheWindowsBoxesStartsAQuietPeriodThatEnds) {
  bool inside = false;
  SetModalAnswerer([&](const ModalQuestion&) {
    inside = ReturningFromOwnDialog();
    return ModalAnswer{QMessageBox::Ok, {}};
  });
  EXPECT_FALSE(ReturningFromOwnDialog());
  AskMessage(nullptr, QMessageBox::Information, "Kelvane", "x", QMessageBox::Ok);
  EXPECT_TRUE(inside);                    // while open
  EXPECT_TRUE(ReturningFromOwnDialog());  // just closed
  // The period ends by itself once its events have been handled.
  EXPECT_TRUE(QTest::qWaitFor([] { return !ReturningFromOwnDialog(); }, 5000));
  {
    // The period has just ended, so a true result here can come only from the scope.
    OwnDialogScope scope;  // the engine's own dialog counts the same
    EXPECT_TRUE(ReturningFromOwnDialog());
  }
  // Leaving the scope starts a new quiet period, which the explicit call then cuts short without
  // handling events.
  EXPECT_TRUE(ReturningFromOwnDialog());
  EndOwnDialogQuietPeriod();
  EXPECT_FALSE(ReturningFromOwnDialog());
}

}  // namespace
}  // namespace kelvane::app
