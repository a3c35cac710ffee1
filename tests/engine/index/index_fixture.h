// Shared set-up of the index engine tests: a table on disk in a fresh
// directory, the expression and index engines registered, helpers that
// append and replace raw records through the table engine (so the index
// hooks run as in the program), and walks in index order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/index/index_check.h"
#include "engine/index/index_manager.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane::testing {

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    Eng().SharedMode = false;
    RegisterExprEngine();
    RegisterIndexEngine();
  }
  void TearDown() override {
    CloseAll();
    ResetEngine();
  }

  std::string File(const std::string& name) const { return dir_.File(name); }

  // Writes the table and opens it in the current area.
  void Open(const Dbf3& t, const std::string& name = "t.dbf") {
    WriteFileBytes(File(name), t.Bytes());
    ASSERT_TRUE(USE(File(name))) << Eng().ErrText;
  }

  // Appends a record from its field bytes (deletion byte not included).
  void AppendRaw(const std::string& fields, bool deleted = false) {
    WorkArea& a = *CurrentWorkArea();
    a.Dbf.RecBuf.assign(1, deleted ? '*' : ' ');
    a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), fields.begin(), fields.end());
    RecordToImage(a);
    ASSERT_TRUE(Append()) << Eng().ErrCode << " " << Eng().ErrText;
  }

  // Rewrites record n with new field bytes.
  void ReplaceRaw(int32_t n, const std::string& fields) {
    ASSERT_TRUE(GO(n)) << Eng().ErrText;
    WorkArea& a = *CurrentWorkArea();
    a.Dbf.RecBuf.assign(1, a.Dbf.RecBuf[0]);
    a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), fields.begin(), fields.end());
    RecordToImage(a);
    ASSERT_TRUE(Replace()) << Eng().ErrCode << " " << Eng().ErrText;
  }

  // Record numbers from GoTop to the end in the current order.
  std::vector<int32_t> WalkForward() {
    std::vector<int32_t> out;
    GoTop();
    for (int guard = 0; !dEOF() && guard < 1000000; ++guard) {
      out.push_back(RecNo());
      if (!SKIP(1)) break;
    }
    return out;
  }
  std::vector<int32_t> WalkBackward() {
    std::vector<int32_t> out;
    GoBottom();
    for (int guard = 0; !dBOF() && !dEOF() && guard < 1000000; ++guard) {
      out.push_back(RecNo());
      SKIP(-1);
    }
    return out;
  }

  void ExpectSound(int slot = 1) {
    IndexCheckReport r = CheckIndex(slot);
    std::string all;
    for (const std::string& f : r.faults) all += f + "\n";
    EXPECT_TRUE(r.ok) << all;
  }

  TempDir dir_;
};

// The bytes of a field value padded to its width.
inline std::string Pad(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}
inline std::string NumText(double v, int width, int dec = 0) {
  char b[64];
  std::snprintf(b, sizeof b, "%*.*f", width, dec, v);
  return b;
}

}  // namespace kelvane::testing
