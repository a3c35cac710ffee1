// Fixture for tests of locks, record updates and packing: a table written
// byte by byte into a fresh directory, opened through USE, access to the
// fields of the record image, and probes that run in a second real process.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/os/file_system.h"
#include "engine/table/fields.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane::testing {

// Records 1..n, CALL "Rnn" and NO n; the records in `deleted` carry "*".
inline Dbf3 CallTable(int n, const std::vector<int>& deleted = {}) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 3}, {"NO", 'N', 3}};
  for (int i = 1; i <= n; ++i) {
    char call[16], no[16];
    std::snprintf(call, sizeof call, "R%02d", i % 100);
    std::snprintf(no, sizeof no, "%3d", i % 1000);
    bool del = false;
    for (int d : deleted) del = del || d == i;
    t.records.push_back(Record({call, no}, del));
  }
  return t;
}

// Puts `text` (cut to the field's width) into C field n of the current
// work area's record image.
inline void SetC(int n, const std::string& text) {
  uint8_t* p = FieldAddress(n);
  ASSERT_NE(p, nullptr);
  const size_t k = std::min(size_t(FieldLen(n)), text.size());
  p[0] = uint8_t(k);
  std::memcpy(p + 1, text.data(), k);
}

// The text of field n of the current work area's record image.
inline std::string FieldTextOf(int n) {
  std::string s;
  FieldText(n, s);
  return s;
}

// The start of a second process's work on a table: the engine as after
// program start, errors not shown, and `use_text` (a path and USE options)
// opened. False when USE fails.
inline bool UseAfresh(const std::string& use_text) {
  ResetEngine();
  ShowErrorsOff();
  return USE(use_text);
}

// In a fresh process: whether the byte range can be locked there (exit 0),
// is refused (1) or the file could not be opened (2).
inline int ProbeLock(const std::string& path, uint64_t offset, uint64_t length) {
  ChildProcess probe([=](ChildChannel&) {
    os::FileHandle h = os::kNoFile;
    if (os::PosixFs().Open(path, os::kModeShared, &h) != 0) return 2;
    return os::PosixFs().LockRange(h, offset, length, true) == 0 ? 0 : 1;
  });
  return probe.Wait();
}

class SharedTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    path_ = dir_.File("t.dbf");
  }
  void TearDown() override {
    Eng().Fs = &os::PosixFs();
    ResetEngine();
  }
  void Write(const Dbf3& t) { WriteFileBytes(path_, t.Bytes()); }
  void Open(const Dbf3& t, const std::string& options = "") {
    Write(t);
    ASSERT_TRUE(USE(path_ + options)) << Eng().ErrText;
  }
  std::string Bytes() const { return ReadFileBytes(path_); }

  TempDir dir_;
  std::string path_;
};

}  // namespace kelvane::testing
