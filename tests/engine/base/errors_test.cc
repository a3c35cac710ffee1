/*
 * Checks how an error is recorded and how it can end the program. SetError puts a code and a
 * context text into the state behind Eng(); with error display off the caller carries on, and with
 * it on the message is printed and the process exits. SetUp therefore turns display off, and the
 * death tests turn it on only in their child process.
 */
#include "engine/base/errors.h"

#include <gtest/gtest.h>

#include "engine/base/engine_state.h"

namespace kelvane {
namespace {

class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
  }
};

TEST_F(ErrorsTest, MessageTable) {
  // 1203 to 1299 share one text, and 1300 lies just outside. The blanks that end two of the texts
  // belong to them.
  struct Case {
    uint16_t code;
    const char* text;
  } cases[] = {
      {2, "File not found"},
      {7, "Undefined error"},
      {101, "Disk write error (probable cause: Disk Full)."},
      {162, "File sharing violation"},
      {227, "Insufficient disk space "},
      {300, "Undefined error"},
      {1103, "Invalid Operation "},
      {1203, "Network Error"},
      {1250, "Network Error"},
      {1299, "Network Error"},
      {1300, "File format not supported"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorMessage(c.code), c.text) << c.code;
}

TEST_F(ErrorsTest, TakeErrTextEmptiesTheContext) {
  SetError(2, "context [X]");
  EXPECT_EQ(Eng().ErrCode, 2);
  EXPECT_EQ(TakeErrText(), "context [X]");
  EXPECT_EQ(TakeErrText(), "");
}

TEST_F(ErrorsTest, ContextIsCutAt255) {
  SetError(5, std::string(300, 'x'));
  EXPECT_EQ(Eng().ErrText.size(), 255u);
}

TEST_F(ErrorsTest, DisableAndEnableRestoreTheFlag) {
  ShowErrorsOn();
  bool was = DisableShowErrors();
  EXPECT_TRUE(was);
  EXPECT_FALSE(Eng().ShowErrors);
  // Enabling only when the flag was on before lets such pairs nest.
  if (was) EnableShowErrors();
  EXPECT_TRUE(Eng().ShowErrors);
  ShowErrorsOff();
  EXPECT_FALSE(EnableShowErrors());
  EXPECT_TRUE(Eng().ShowErrors);
}

TEST_F(ErrorsTest, NoDatabaseInUseNamesOperationAndArea) {
  EXPECT_TRUE(NoDatabaseInUse("GoTop"));
  EXPECT_EQ(Eng().ErrCode, 215);
  EXPECT_EQ(Eng().ErrText, "No database in use [GoTop]  WorkArea = 1");
}

TEST_F(ErrorsTest, ExitStatusNeverZeroForAnError) {
  // An exit status keeps only the low byte, so 256 and 1280 would end as 0, which means success.
  // Larger codes become 255.
  EXPECT_EQ(ExitStatusFor(215), 215);
  EXPECT_EQ(ExitStatusFor(255), 255);
  EXPECT_EQ(ExitStatusFor(256), 255);
  EXPECT_EQ(ExitStatusFor(1280), 255);
}

using ErrorsDeathTest = ErrorsTest;

TEST_F(ErrorsDeathTest, ShownErrorPrintsMessageAndEndsWithItsStatus) {
  EXPECT_EXIT(
      {
        ShowErrorsOn();
        SetError(1250, "x");
      },
      ::testing::ExitedWithCode(255), "Network Error \\(Error # 1250\\) x");
  EXPECT_EXIT(
      {
        ShowErrorsOn();
        SetError(215, "ctx");
      },
      ::testing::ExitedWithCode(215), "Program halted.\nNo database in use \\(Error # 215\\) ctx");
}

}  // namespace
}  // namespace kelvane
