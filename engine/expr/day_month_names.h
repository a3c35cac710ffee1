// Fixed-width name tables of the day and month names per date format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kelvane {

struct NameTables {
  size_t day_width;
  std::string_view days;  // 7 entries, Sunday first
  size_t month_width;
  std::string_view months;  // 12 entries, January first
  int code_page;            // of the bytes: 437, or 866 for the Russian names
};

// The tables of the language of a DateFormat: 3 Italian, 4 and 7 French,
// 5 German, 6 Spanish, 8 Russian, any other English.
const NameTables& NamesOfFormat(uint8_t date_format);

// Entry `index` (from 1) of a table of `width`-character entries, trailing
// blanks included; empty when index is out of range.
std::string_view NameAt(std::string_view table, size_t width, int index);

}  // namespace kelvane
