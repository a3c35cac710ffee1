// The workload of the shared-index stress test and soak: processes that
// share one table with its CALL index open, append and replace records
// under the table's locks, and walk the index meanwhile. Used by the stress
// test (forked children) and by the soak program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/index/index_build.h"
#include "engine/index/index_manager.h"
#include "engine/startup.h"
#include "engine/table/dbf_file.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_areas.h"

namespace kelvane::workload {

// Table: CALL C(10) (the index key), PROC N(3), SEQ N(6), EDIT N(6).
inline std::vector<FieldEntry> Fields() {
  return {{"CALL", 'C', 10, 0, 0},
          {"PROC", 'N', 3, 0, 0},
          {"SEQ", 'N', 6, 0, 0},
          {"EDIT", 'N', 6, 0, 0}};
}

// Creates the table with its index (exclusive), then closes it.
inline bool Prepare(const std::string& table, const std::string& index) {
  std::vector<FieldEntry> defs = Fields();
  if (!CreateDbf(table, defs) || !USE(table + " EXCLUSIVE")) return false;
  MakeIndex("CALL", index);
  bool ok = Eng().ErrCode == 0;
  CloseAll();
  return ok;
}

inline void SetText(int k, const std::string& s) {
  uint8_t* p = FieldAddress(k);
  p[0] = static_cast<uint8_t>(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}
inline void SetInt(int k, int32_t v) {
  std::memcpy(FieldAddress(k), &v, 4);
}
inline int32_t Int(int k) {
  int32_t v = 0;
  std::memcpy(&v, FieldAddress(k), 4);
  return v;
}
inline std::string Text(int k) {
  const uint8_t* p = FieldAddress(k);
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Tries a single-attempt lock a bounded number of times with a short sleep.
template <class Lock>
bool Retry(Lock lock) {
  for (int i = 0; i < 20000; ++i) {
    if (lock()) return true;
    if (Eng().ErrCode != 0) return false;
    Eng().Fs->Sleep(1);
  }
  return false;
}

inline std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::string CallOf(int proc, int seq, int edit) {
  char b[16];
  // Edited records move to another place in the index.
  std::snprintf(b, sizeof b, "%c%02d%06d", edit ? 'R' : 'A', proc, seq);
  return b;
}

// One writer: `appends` records (numbered from `first`), and after every `every`-th append one
// replace of a random record it appended before (under its record lock).
// `final_calls` gets record number -> CALL as this writer left it.
// Returns "" or what went wrong.
inline std::string Writer(int proc, int appends, int every, uint32_t seed,
                          std::map<int32_t, std::string>* final_calls, int first = 0) {
  std::mt19937 rng(seed);
  std::vector<int32_t> mine;
  for (int i = first; i < first + appends; ++i) {
    if (!Retry([] { return ALock(); })) return "ALock: " + Eng().ErrText;
    ClearRecord();
    SetText(1, CallOf(proc, i, 0));
    SetInt(2, proc);
    SetInt(3, i);
    SetInt(4, 0);
    if (!Append()) return "Append: " + std::to_string(Eng().ErrCode) + " " + Eng().ErrText;
    mine.push_back(RecNo());
    (*final_calls)[RecNo()] = CallOf(proc, i, 0);
    Unlock();
    if (every > 0 && (i + 1) % every == 0) {
      const int32_t r = mine[rng() % mine.size()];
      if (!GO(r)) return "GO: " + Eng().ErrText;
      if (!Retry([] { return RLock(); })) return "RLock: " + Eng().ErrText;
      if (!GO(r)) return "GO again: " + Eng().ErrText;  // the record as it is now
      const int32_t seq = Int(3);
      const int32_t edit = Int(4) + 1;
      SetText(1, CallOf(proc, seq, edit));
      SetInt(4, edit);
      if (!Replace()) return "Replace: " + std::to_string(Eng().ErrCode) + " " + Eng().ErrText;
      (*final_calls)[r] = CallOf(proc, seq, edit);
      Unlock();
    }
    if (Eng().ErrCode != 0) return "after " + std::to_string(i) + ": " + Eng().ErrText;
  }
  return "";
}

// One walk through the index from the top; the number of records seen, or
// -1 with `why` set when keys went backwards or an error occurred.
inline int64_t Walk(std::string* why) {
  if (!GoTop()) {
    *why = "GoTop: " + Eng().ErrText;
    return -1;
  }
  int64_t seen = 0;
  std::string last;
  while (!dEOF()) {
    const std::string call = Text(1);
    if (call < last) {
      *why = "key order: " + last + " then " + call;
      return -1;
    }
    last = call;
    ++seen;
    if (seen > 10'000'000) {
      *why = "walk does not end";
      return -1;
    }
    if (!SKIP(1)) {
      *why = "SKIP: " + Eng().ErrText;
      return -1;
    }
  }
  return seen;
}

// Opens the table shared with its index in a fresh engine.
inline std::string OpenShared(const std::string& table, const std::string& index) {
  ResetEngine();
  StartEngine();
  ShowErrorsOff();
  if (!USE(table)) return "USE: " + Eng().ErrText;
  Set_Index_To(index);
  if (Eng().ErrCode != 0) return "Set_Index_To: " + Eng().ErrText;
  return "";
}

}  // namespace kelvane::workload
