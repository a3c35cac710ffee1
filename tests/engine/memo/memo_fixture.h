// Tables with memo fields on disk for the memo engine's tests: a dBASE III
// file built from its documented layout (so a test states exactly which
// memo block each record refers to) and the DBT beside it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_layout.h"
#include "engine/memo/memo_state.h"
#include "engine/startup.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane::testing {

inline void PutLe32(std::string& s, size_t at, uint32_t v) {
  PutLe(s, at, v, 4);
}
inline uint32_t GetLe32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// A record of the test table: NAME C(8), then the memo fields' block numbers.
struct MemoRow {
  std::string name;
  std::vector<int64_t> blocks;  // one per memo field; < 0 writes blanks
  bool deleted = false;
};

// dBASE III bytes of a table NAME C(8) + `memo_fields` memo fields NOTE1..n.
inline std::string MemoTableBytes(const std::vector<MemoRow>& rows, int memo_fields = 1) {
  Dbf3 t;
  t.version = 0x83;
  t.mm = 1;
  t.dd = 1;
  t.fields = {{"NAME", 'C', 8}};
  for (int j = 0; j < memo_fields; ++j)
    t.fields.push_back({"NOTE" + std::to_string(j + 1), 'M', 10});
  for (const MemoRow& r : rows) {
    std::string rec(t.RecLen(), ' ');
    rec[0] = r.deleted ? '*' : ' ';
    rec.replace(1, std::min<size_t>(r.name.size(), 8), r.name, 0, 8);
    for (int j = 0; j < memo_fields; ++j) {
      std::string b;
      if (j < int(r.blocks.size()) && r.blocks[j] >= 0) b = std::to_string(r.blocks[j]);
      if (b.size() < 10) b.insert(0, 10 - b.size(), ' ');
      rec.replace(9 + 10 * j, 10, b);
    }
    t.records.push_back(rec);
  }
  return t.Bytes();
}

// The bytes of a DBT: the header with next free block `next`, then the
// memos, each starting at the next whole block.
inline std::string DbtBytes(const std::vector<std::string>& memos, int64_t next = -1) {
  std::string s(512, '\0');
  for (const std::string& m : memos) {
    if (s.size() % 512) s.append(512 - s.size() % 512, '\0');
    s += m;
  }
  if (memos.empty()) s += '\x1A';
  PutLe32(s, 0, static_cast<uint32_t>(next >= 0 ? next : (s.size() + 511) / 512));
  return s;
}

// The memo as written for lines: each line, CR LF, then 0x1A.
inline std::string MemoOf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s + '\x1A';
}

class MemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    StartEngine();
    ShowErrorsOff();
  }
  void TearDown() override {
    Eng().Fs = &os::PosixFs();
    bool was = DisableShowErrors();
    CloseAll();
    Eng().ShowErrors = was;
    ResetEngine();
  }

  // Writes the table `name` (with extension) and its DBT, and opens it.
  bool OpenTable(const std::string& name, const std::vector<MemoRow>& rows, const std::string& dbt,
                 int memo_fields = 1, const std::string& use_extra = "") {
    table_ = dir_.File(name);
    memo_ = table_.substr(0, table_.rfind('.')) + (name.back() == 'F' ? ".DBT" : ".dbt");
    WriteFileBytes(table_, MemoTableBytes(rows, memo_fields));
    WriteFileBytes(memo_, dbt);
    return USE(table_ + use_extra);
  }

  std::string MemoBytes() const { return ReadFileBytes(memo_); }

  TempDir dir_;
  std::string table_;
  std::string memo_;
};

}  // namespace kelvane::testing
