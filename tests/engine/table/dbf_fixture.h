// Builds the bytes of small dBASE files from the documented layout, so that
// tests state exactly what is on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvane::testing {

struct FieldDef {
  std::string name;
  char type;
  uint8_t len;
  uint8_t dec = 0;
};

inline void PutLe(std::string& s, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A dBASE III file. `records` are whole records (deletion byte first);
// header_len/rec_len/count of -1 take the values the layout gives.
struct Dbf3 {
  uint8_t version = 0x03;
  std::vector<FieldDef> fields;
  std::vector<std::string> records;
  int header_len = -1;
  int rec_len = -1;
  long count = -1;
  bool end_mark = true;
  uint8_t yy = 124, mm = 5, dd = 17;
  uint8_t language_driver = 0;  // header byte 29

  int HeaderLen() const { return header_len >= 0 ? header_len : 32 * (int(fields.size()) + 1) + 1; }
  int RecLen() const {
    if (rec_len >= 0) return rec_len;
    int n = 1;
    for (const FieldDef& f : fields) n += f.len;
    return n;
  }

  std::string Bytes() const {
    const size_t descriptors = 32 * (fields.size() + 1) + 1;
    std::string s(std::max<size_t>(descriptors, size_t(HeaderLen())), '\0');
    s[0] = static_cast<char>(version);
    s[1] = static_cast<char>(yy);
    s[2] = static_cast<char>(mm);
    s[3] = static_cast<char>(dd);
    PutLe(s, 4, static_cast<uint32_t>(count >= 0 ? count : long(records.size())), 4);
    PutLe(s, 8, static_cast<uint32_t>(HeaderLen()), 2);
    PutLe(s, 10, static_cast<uint32_t>(RecLen()), 2);
    s[29] = static_cast<char>(language_driver);
    for (size_t i = 0; i < fields.size(); ++i) {
      size_t at = 32 * (i + 1);
      for (size_t k = 0; k < fields[i].name.size() && k < 11; ++k) s[at + k] = fields[i].name[k];
      s[at + 11] = fields[i].type;
      s[at + 16] = static_cast<char>(fields[i].len);
      s[at + 17] = static_cast<char>(fields[i].dec);
    }
    s[32 * (fields.size() + 1)] = 0x0D;
    if (size_t(HeaderLen()) > descriptors) s.resize(size_t(HeaderLen()));
    for (const std::string& r : records) s += r;
    if (end_mark) s += '\x1A';
    return s;
  }
};

// A dBASE II file (header of 521 bytes).
struct Dbf2 {
  std::vector<FieldDef> fields;
  std::vector<std::string> records;
  std::string Bytes() const {
    std::string s(521, '\0');
    s[0] = 0x02;
    PutLe(s, 1, static_cast<uint32_t>(records.size()), 2);
    s[3] = 7;   // month
    s[4] = 4;   // day
    s[5] = 85;  // year - 1900
    int rec_len = 1;
    for (const FieldDef& f : fields) rec_len += f.len;
    PutLe(s, 6, static_cast<uint32_t>(rec_len), 2);
    for (size_t i = 0; i < fields.size(); ++i) {
      size_t at = 8 + 16 * i;
      for (size_t k = 0; k < fields[i].name.size() && k < 11; ++k) s[at + k] = fields[i].name[k];
      s[at + 11] = fields[i].type;
      s[at + 12] = static_cast<char>(fields[i].len);
      s[at + 15] = static_cast<char>(fields[i].dec);
    }
    s[8 + 16 * fields.size()] = 0x0D;
    for (const std::string& r : records) s += r;
    s += '\x1A';
    return s;
  }
};

// A record from its field texts (each already of its field's width).
inline std::string Record(const std::vector<std::string>& parts, bool deleted = false) {
  std::string r(1, deleted ? '*' : ' ');
  for (const std::string& p : parts) r += p;
  return r;
}

}  // namespace kelvane::testing
