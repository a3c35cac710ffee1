// Small helpers for reading the arguments of a command line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/conversions.h"

namespace kelvane::cli {

// What separates the words of a command line (Trimmed(text, kBlankOrTab)).
inline constexpr std::string_view kBlankOrTab = " \t";

// Takes the first word (up to a blank or tab) off `rest` and returns it;
// `rest` keeps what follows, without its leading blanks.
std::string_view NextWord(std::string_view& rest);

// A whole decimal integer with an optional sign that fits 32 bits.
bool ParseInt32(std::string_view text, int32_t* value);

// The text split at `sep`, each part trimmed (one empty part for "").
std::vector<std::string_view> SplitTrimmed(std::string_view text, char sep);

// Follows a text one character at a time and tells which characters stand
// outside the quotes of character literals ('...' or "...").
class QuoteScan {
 public:
  // True when `c`, the next character, stands outside quotes; quote marks
  // themselves never do.
  bool Outside(char c);

 private:
  char quote_ = 0;  // the open quote mark, 0 outside quotes
};

// Follows an expression text one character at a time and tells which
// characters stand outside quotes and parentheses: where a list of
// expressions may be split or a keyword may end one.
class TopLevelScan {
 public:
  // True when `c`, the next character, stands at the top level; quote marks
  // and parentheses themselves never do.
  bool AtTopLevel(char c);

 private:
  int depth_ = 0;
  QuoteScan quotes_;
};

}  // namespace kelvane::cli
