// The date and the environment come from the seam: a test that sets them
// sees the engine stamp, evaluate and choose by what it set.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/os/fault_file_system.h"
#include "engine/startup.h"
#include "engine/table/country.h"
#include "engine/table/dbf_file.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

class ClockEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    // Nothing of the machine's own locale may decide a case below.
    for (const char* name : {"COUNTRY", "LC_ALL", "LC_NUMERIC", "LANG"})
      seam_.SetEnv(name, std::nullopt);
    // Set after ResetEngine, so the reset cannot put another file system in its place.
    Eng().Fs = &seam_;
  }
  void TearDown() override {
    // The engine lets go of seam_ here, because the member is destroyed after TearDown and Eng()
    // would keep a pointer to a dead object.
    Eng().Fs = &os::PosixFs();
    ResetEngine();
  }
  os::FaultFileSystem seam_{os::PosixFs()};
  testing::TempDir dir_;
};

TEST_F(ClockEnvironmentTest, TodayStampsTheHeaderAndAnswersDate) {
  seam_.SetToday({2031, 2, 3});
  std::vector<FieldEntry> defs = {{"CALL", 'C', 6, 0}};
  ASSERT_TRUE(CreateDbf(dir_.File("log"), defs)) << Eng().ErrText;
  const std::string header = testing::ReadFileBytes(dir_.File("log.dbf"));
  // The header holds the year in one byte, counted from 1900, so 2031 is stored as 131, followed
  // by month and day.
  EXPECT_EQ(header.substr(1, 3), (std::string{char(131), char(2), char(3)}));

  RegisterExprEngine();
  CompiledExpr* e = AssignExpr("DTOS(DATE())");
  ASSERT_NE(e, nullptr) << Eng().ErrText;
  EXPECT_EQ(std::string(static_cast<const char*>(Evaluate(e))), "20310203");
  FreeExpr(e);
}

TEST_F(ClockEnvironmentTest, CountryFollowsTheEnvironment) {
  struct Case {
    const char* country;  // nullptr: unset
    const char* lang;
    int code;
  };
  // COUNTRY goes before LANG: " 044" gives 44 although LANG names Germany, and its leading blank
  // is skipped. With COUNTRY unset, de_DE gives 49; with both unset the code is 1.
  const Case cases[] = {
      {"049", nullptr, 49},        {nullptr, "de_DE.UTF-8", 49}, {"", "fr_FR.UTF-8", 33},
      {" 044", "de_DE.UTF-8", 44}, {nullptr, nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country ? c.country : "-") + " / " + (c.lang ? c.lang : "-"));
    // A null pointer becomes nullopt, which unsets the variable. Both variables are set anew in
    // each case, so nothing carries over from the one before.
    seam_.SetEnv("COUNTRY", c.country ? std::optional<std::string>(c.country) : std::nullopt);
    seam_.SetEnv("LANG", c.lang ? std::optional<std::string>(c.lang) : std::nullopt);
    EXPECT_EQ(SystemCountryCode(), c.code);
  }
}

}  // namespace
}  // namespace kelvane
