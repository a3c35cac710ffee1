/*
 * Cuts command text into words, numbers and list parts, and tracks quotes and parentheses for
 * callers that scan expressions. The scanners keep state between calls, so they must be given
 * every quote mark and parenthesis in order.
 */
#include "cli/text_args.h"

#include <charconv>

namespace kelvane::cli {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string_view NextWord(std::string_view& rest) {
  rest = Trimmed(rest, kBlankOrTab);
  size_t n = 0;
  while (n < rest.size() && !IsSpace(rest[n])) ++n;
  std::string_view word = rest.substr(0, n);
  rest = Trimmed(rest.substr(n), kBlankOrTab);
  return word;
}

bool ParseInt32(std::string_view text, int32_t* value) {
  text = Trimmed(text, kBlankOrTab);
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    // std::from_chars takes a minus but no plus, so the plus is removed above; "+-5" would
    // otherwise read as -5.
    if (!text.empty() && text[0] == '-') return false;
  }
  if (text.empty()) return false;
  auto r = std::from_chars(text.data(), text.data() + text.size(), *value);
  // Refuses "12x", where reading stops early, and numbers beyond 32 bits.
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::vector<std::string_view> SplitTrimmed(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t at = text.find(sep);
    parts.push_back(Trimmed(text.substr(0, at), kBlankOrTab));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool QuoteScan::Outside(char c) {
  if (quote_) {
    if (c == quote_) quote_ = 0;
    return false;
  }
  if (c == '"' || c == '\'') {
    quote_ = c;
    return false;
  }
  return true;
}

bool TopLevelScan::AtTopLevel(char c) {
  if (!quotes_.Outside(c)) return false;
  if (c == '(') {
    ++depth_;
    return false;
  }
  if (c == ')') {
    --depth_;
    return false;
  }
  // In "F(a,b),c" only the second comma is at depth 0.
  return depth_ == 0;
}

}  // namespace kelvane::cli
