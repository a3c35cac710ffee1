// The scope guards set the engine's switches back on every way out of a
// scope, and a close reports only what failed while closing.
#include "engine/base/scope_guards.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/work_areas.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

class ScopeGuardsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
  }
  void TearDown() override { ResetEngine(); }
};

// HeldLock takes a plain function pointer, which can carry no state, so the calls are recorded in
// a global. Each case has to clear it first.
std::vector<bool> g_calls;
void RecordingLock(bool take) {
  g_calls.push_back(take);
}

TEST_F(ScopeGuardsTest, ErrorDisplayComesBackOnEveryWayOut) {
  for (bool shown : {true, false}) {
    Eng().ShowErrors = shown;
    // The throw makes the guard's destructor run while the stack unwinds, the way out that a
    // restore written at the end of the block would miss.
    try {
      ErrorsHidden hidden;
      EXPECT_FALSE(Eng().ShowErrors);
      throw std::runtime_error("leaving early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Eng().ShowErrors, shown);
    ErrorsHidden hidden;
    EXPECT_EQ(hidden.Restore(), shown);
    EXPECT_EQ(Eng().ShowErrors, shown);
  }
  Eng().ShowErrors = false;
}

TEST_F(ScopeGuardsTest, HeldLockIsGivenBackOnceAndOnlyWhenTaken) {
  struct Case {
    bool take;
    bool release_early;
    std::vector<bool> calls;
  };
  // In the recorded calls true is a take and false a give-back. After an early Release the
  // destructor must not add a second false, and a lock that was not taken must not be given back.
  const Case cases[] = {
      {true, false, {true, false}},
      {true, true, {true, false}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    g_calls.clear();
    {
      HeldLock lock(&RecordingLock, c.take);
      if (c.release_early) lock.Release();
    }
    EXPECT_EQ(g_calls, c.calls) << c.take << c.release_early;
  }
  g_calls.clear();
  { HeldLock none(nullptr); }
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(ScopeGuardsTest, TakenRangeIsGivenBackWhenAnAbortLeavesTheScope) {
  testing::TempDir dir;
  const std::string path = dir.File("locked");
  testing::WriteFileBytes(path, "x");
  os::FileSystem& fs = os::PosixFs();
  // Two handles of one process play two users. This works only if a range lock belongs to its
  // handle and not to the whole process.
  os::FileHandle mine = os::kNoFile, other = os::kNoFile;
  ASSERT_EQ(fs.Open(path, os::kModeShared, &mine), 0);
  ASSERT_EQ(fs.Open(path, os::kModeShared, &other), 0);
  // TakenRange does not lock anything itself. The range must already be locked when the guard is
  // made, here and again before the second block.
  ASSERT_EQ(fs.LockRange(mine, 0, 1, true), 0);
  try {
    TakenRange lock(fs, mine, 0, 1);
    EXPECT_NE(fs.LockRange(other, 0, 1, true), 0) << "held while in the scope";
    throw std::runtime_error("abort");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(fs.LockRange(other, 0, 1, true), 0) << "given back";
  EXPECT_EQ(fs.UnlockRange(other, 0, 1), 0);
  ASSERT_EQ(fs.LockRange(mine, 0, 1, true), 0);
  {
    TakenRange lock(fs, mine, 0, 1);
    EXPECT_EQ(lock.Release(), 0);
    EXPECT_EQ(fs.LockRange(other, 0, 1, true), 0) << "released early";
  }
  fs.Close(mine);
  fs.Close(other);
}

TEST_F(ScopeGuardsTest, FirstErrorKeepsTheFirstStepsErrorNotAnEarlierOne) {
  Eng().ErrCode = kErrCorruptIndex;  // left behind by an earlier caller
  // The old code has to be set aside here, or the first Note would take it for the failure of the
  // first step. After that, Note keeps the first error it meets and clears the state, and Restore
  // puts the kept one back.
  FirstError first;
  first.Note();
  SetError(kErrFileInUse, "second step");
  first.Note();
  EXPECT_EQ(Eng().ErrCode, 0) << "each step starts clear";
  SetError(kErrNoMemory, "third step");
  first.Note();
  first.Restore();
  EXPECT_EQ(Eng().ErrCode, kErrFileInUse);
  EXPECT_EQ(Eng().ErrText, "second step");
}

TEST_F(ScopeGuardsTest, CloseReportsOnlyItsOwnFailure) {
  testing::TempDir dir;
  std::vector<FieldEntry> defs = {{"CALL", 'C', 6, 0}};
  ASSERT_TRUE(CreateDbf(dir.File("log"), defs)) << Eng().ErrText;
  ASSERT_TRUE(USE(dir.File("log.dbf"))) << Eng().ErrText;
  // The stale code must neither make CloseArea report failure nor still be there after it.
  Eng().ErrCode = kErrCorruptIndex;  // an earlier failure nobody took
  EXPECT_TRUE(CloseArea());
  EXPECT_EQ(Eng().ErrCode, 0);
}

}  // namespace
}  // namespace kelvane
