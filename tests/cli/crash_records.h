// The records of the kill test and what the test knows of them.
//
// Every record describes itself: its ID is never reused, its CALL is made
// from the ID and the record's VER, and its memo names the ID and MVER. So
// a record found with a wrong call, or a memo of another record, or a
// memo cut short, is seen at once, whatever happened to the files.
//
// The model holds each record as the last step reported done left it, and
// for a step that was sent but not reported done (the writer was killed
// in it) also what that step makes of it: after a kill either may be
// found, field by field, since a step is several commands.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::testing::crash {

constexpr const char* kCreate = "CREATE log (id N 8, ver N 6, mver N 6, call C 16, notes M)";
constexpr const char* kOpenShared = "USE log INDEX call, id";
// On a small disk of its own the run keeps a file it can remove to make
// room, as a user would when the disk is full.
constexpr const char* kBallast = "ballast";

inline uint32_t Mix(uint32_t a, uint32_t b) {
  uint32_t h = a * 2654435761u ^ (b + 0x9e3779b9u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  return h;
}

// Three letters first, so that the call order is not the order of appends.
inline std::string CallFor(int id, int ver) {
  uint32_t h = Mix(static_cast<uint32_t>(id), static_cast<uint32_t>(ver));
  std::string s;
  for (int i = 0; i < 3; ++i, h /= 26) s += static_cast<char>('A' + h % 26);
  return s + std::to_string(id) + "V" + std::to_string(ver);
}

// Whether memo version `mver` of record `id` is too long for a REPLACE
// text and goes in through APPEND MEMO.
inline bool LongMemo(int id, int mver) {
  return Mix(static_cast<uint32_t>(mver), static_cast<uint32_t>(id)) % 5 < 2;
}

// The memo text: "memo of record <id> version <mver> ", filler, ".": one line
// of letters, digits and blanks (nothing a CSV line quotes). Short memos
// fit a REPLACE text; long ones run up to `long_max` bytes, over several
// memo blocks. Version 0 is no memo.
inline std::string MemoFor(int id, int mver, size_t long_max) {
  if (mver == 0) return "";
  std::string s = "memo of record " + std::to_string(id) + " version " + std::to_string(mver) + " ";
  uint32_t h = Mix(static_cast<uint32_t>(id) ^ 0x5bd1e995u, static_cast<uint32_t>(mver));
  const size_t len = LongMemo(id, mver) ? 300 + h % (long_max - 300) : s.size() + h % 150;
  static const char kFill[] = "abcdefghijklmnopqrstuvwxyz0123456789 ";
  while (s.size() < len) {
    h = h * 1103515245u + 12345u;
    s += kFill[(h >> 16) % (sizeof kFill - 1)];
  }
  return s + ".";  // a shown text loses trailing blanks
}

// The record's ID as its memo names it; 0 when the text names none.
inline int MemoOwner(const std::string& memo) {
  constexpr std::string_view kHead = "memo of record ";
  if (memo.compare(0, kHead.size(), kHead) != 0) return 0;
  return std::atoi(memo.c_str() + kHead.size());
}

// MEMO is the version whose text the memo holds: MVER's, unless a step
// that writes the memo text and MVER in two commands was cut off between.
struct Fields {
  int ver = 0, mver = 0;
  bool deleted = false;
  int memo = 0;
  bool operator==(const Fields&) const = default;
};

// The version a memo text names: 0 for no memo, -1 for none of ours.
inline int MemoVersion(const std::string& memo) {
  if (memo.empty()) return 0;
  const size_t at = memo.find(" version ");
  return MemoOwner(memo) == 0 || at == std::string::npos ? -1 : std::atoi(memo.c_str() + at + 9);
}

struct ModelRecord {
  int writer = 0;
  bool present = false;        // as the last step reported done left it
  Fields now;                  // valid when present
  std::optional<Fields> next;  // what the step in flight makes of it
};

struct Model {
  std::map<int, ModelRecord> records;  // by ID
  // Blank records: appends cut off between APPEND BLANK and their first
  // REPLACE. They stay, as a user would find them, and are counted.
  int blanks = 0;
  int appends_in_flight = 0;  // each may have left one more blank record
  bool pack_in_flight = false;

  // The record settles as its step left it (the step was reported done).
  void Settle(int id) {
    ModelRecord& r = records[id];
    if (r.next) r.now = *r.next;
    r.present = true;
    r.next.reset();
  }
  // A reported PACK: the deleted records are gone.
  void Packed() {
    for (auto it = records.begin(); it != records.end();) {
      it = it->second.present && it->second.now.deleted ? records.erase(it) : std::next(it);
    }
  }
};

}  // namespace kelvane::testing::crash
