// Blocks of NDX files written by hand from the file layout, for fixtures
// of files as other programs write them and for comparing built files.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/table/dbf_fixture.h"

namespace kelvane::testing::ndx_blocks {

inline void Text(std::string& b, size_t at, const std::string& s) {
  std::memcpy(&b[at], s.data(), s.size());
}

// Block 0 written by hand.
inline std::string Anchor(uint32_t root, uint32_t next, char type, int key_len, int max_keys,
                          int numeric, int entry, bool unique, const std::string& expr,
                          uint32_t count, const std::string& table) {
  std::string b(512, '\0');
  PutLe(b, 0, root, 4);
  PutLe(b, 4, next, 4);
  b[9] = type;
  PutLe(b, 12, key_len, 2);
  PutLe(b, 14, max_keys, 2);
  PutLe(b, 16, numeric, 2);
  PutLe(b, 18, entry, 2);
  b[23] = unique ? 1 : 0;
  Text(b, 24, expr);
  PutLe(b, 488, 0xFFFFFFFFu - count, 4);
  PutLe(b, 492, count, 4);
  Text(b, 496, table);
  return b;
}

struct E {
  uint32_t child, rec;
  std::string key;
};
inline std::string NodeBlock(const std::vector<E>& entries, int entry_size,
                             uint32_t rightmost = 0) {
  std::string b(512, '\0');
  PutLe(b, 0, static_cast<uint32_t>(entries.size()), 2);
  size_t at = 4;
  for (const E& e : entries) {
    PutLe(b, at, e.child, 4);
    PutLe(b, at + 4, e.rec, 4);
    Text(b, at + 8, e.key);
    at += entry_size;
  }
  if (rightmost) PutLe(b, at, rightmost, 4);
  return b;
}

inline std::string Dbl(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

}  // namespace kelvane::testing::ndx_blocks
