// Built-in functions with a character result: UPPER, LOWER, TRIM, RTRIM,
// LTRIM, LEFT, RIGHT (in place), SUBSTR, STUFF, REPLICATE, SPACE, CHR, STR,
// SOUNDEX and IIF.
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/base/conversions.h"
#include "engine/expr/eval_run.h"
#include "engine/expr/soundex.h"

namespace kelvane::expr {

namespace {

constexpr int kSig = 18;  // significant digits STR keeps

// The first kSig significant digits of `ax` (> 0) into d (d[0] the digit of
// 10^exp10); returns exp10.
int SignificantDigits(double ax, char* d) {
  char sci[64];
  auto r = std::to_chars(sci, sci + sizeof sci, ax, std::chars_format::scientific, kSig - 1);
  int n = 0;
  const char* p = sci;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d[n++] = *p;
  }
  ++p;  // past 'e'
  if (p < r.ptr && *p == '+') ++p;
  int exp10 = 0;
  std::from_chars(p, r.ptr, exp10);
  return exp10;
}

// Rounds the digits half away from zero to the first `keep`, the rest made
// '0'; a carry out of d[0] moves the digits one place and raises *exp10.
void RoundDigits(char* d, int keep, int* exp10) {
  if (keep >= kSig) return;
  if (keep < 0) {
    std::memset(d, '0', kSig);
    *exp10 = 0;
    return;
  }
  const bool up = d[keep] >= '5';
  std::memset(d + keep, '0', kSig - keep);
  if (!up) {
    if (keep == 0) *exp10 = 0;
    return;
  }
  int i = keep - 1;
  while (i >= 0 && d[i] == '9') d[i--] = '0';
  if (i >= 0) {
    ++d[i];
    return;
  }
  std::memmove(d + 1, d, kSig - 1);
  d[0] = '1';
  ++*exp10;
}

// `text` (n bytes) right-aligned in `width` blanks into buf, cut at the
// longest text and at `cap`; returns the length.
size_t PadLeft(const char* text, size_t n, int width, char* buf, size_t cap) {
  if (width > static_cast<int>(kMaxTextLength)) width = kMaxTextLength;
  size_t pad = width > 0 && n < static_cast<size_t>(width) ? static_cast<size_t>(width) - n : 0;
  size_t total = pad + n < kMaxTextLength ? pad + n : kMaxTextLength;
  if (total > cap) total = cap;
  size_t k = 0;
  for (; k < pad && k < total; ++k) buf[k] = ' ';
  for (size_t i = 0; k < total; ++k, ++i) buf[k] = text[i];
  return total;
}

}  // namespace

// The number conversion of STR without the heap: fixed notation from the
// first 18 significant digits, rounded half away from zero, as
// NumberToText writes it; the rare other cases (scientific notation, NAN,
// INF) go to NumberToText itself.
size_t StrText(double x, int width, int decimals, char* buf, size_t cap) {
  if (decimals > 18) decimals = 18;
  const double ax = std::fabs(x);
  if (!std::isfinite(x) || decimals < 0 || ax >= 1e36) {
    return NumberToText(x, width, decimals, buf, cap);
  }
  char d[kSig + 1];  // significant digits; d[0] is the digit of 10^exp10
  int exp10 = 0;
  if (ax == 0) {
    std::memset(d, '0', kSig);
  } else {
    exp10 = SignificantDigits(ax, d);
  }
  // Round to the digits shown.
  RoundDigits(d, exp10 + 1 + decimals, &exp10);
  bool zero = true;
  for (int i = 0; i < kSig; ++i) zero = zero && d[i] == '0';
  if (zero) exp10 = 0;
  auto digit_at = [&](int place) -> char {
    int i = exp10 - place;
    return i >= 0 && i < kSig ? d[i] : '0';
  };
  char text[80];
  size_t n = 0;
  if (x < 0 && !zero) text[n++] = '-';
  for (int place = exp10 > 0 ? exp10 : 0; place >= 0; --place) text[n++] = digit_at(place);
  if (decimals > 0) {
    text[n++] = '.';
    for (int place = -1; place >= -decimals; --place) text[n++] = digit_at(place);
  }
  return PadLeft(text, n, width, buf, cap);
}

namespace {

// UPPER and LOWER: a..z and A..Z only, in every code page
// (engine/base/code_page.h).
void ChangeCase(EvalRun& run, bool upper) {
  char* t = run.TopText();
  if (!t) return;
  for (; *t; ++t) {
    if (upper && *t >= 'a' && *t <= 'z') *t = static_cast<char>(*t - 32);
    if (!upper && *t >= 'A' && *t <= 'Z') *t = static_cast<char>(*t + 32);
  }
}

void TrimRight(EvalRun& run) {
  char* t = run.TopText();
  if (!t) return;
  size_t n = std::strlen(t);
  while (n > 0 && t[n - 1] == ' ') --n;
  run.SetTopLength(n);
}

void TrimLeft(EvalRun& run) {
  char* t = run.TopText();
  if (!t) return;
  size_t n = std::strlen(t), skip = 0;
  while (skip < n && t[skip] == ' ') ++skip;
  std::memmove(t, t + skip, n - skip);
  run.SetTopLength(n - skip);
}

// LEFT and RIGHT, in place.
void KeepEnd(EvalRun& run, bool right) {
  int count = Count16(run.PopNum());
  if (count < 0) count = 0;
  char* t = run.TopText();
  if (!t) return;
  size_t n = std::strlen(t);
  if (static_cast<size_t>(count) < n) {
    if (right) std::memmove(t, t + n - count, count);
    run.SetTopLength(count);
  }
}

void Substr(EvalRun& run) {
  int count = Count16(run.PopNum());
  int pos = Count16(run.PopNum());
  std::string_view c = run.PopTextCopy(0);
  if (pos < 1) pos = 1;
  std::string_view r;
  if (count > 0 && static_cast<size_t>(pos) <= c.size()) r = c.substr(pos - 1, count);
  run.PushText(r);
}

void Stuff(EvalRun& run) {
  std::string_view r = run.PopTextCopy(1);
  int count = Count16(run.PopNum());
  int pos = Count16(run.PopNum());
  std::string_view c = run.PopTextCopy(0);
  char* buf = run.st->scratch[2];
  // Remove `count` characters at `pos`.
  size_t head = c.size(), tail_from = c.size();
  if (count > 0 && pos > 0 && pos <= 255) {
    head = static_cast<size_t>(pos - 1) < c.size() ? pos - 1 : c.size();
    tail_from = head + count < c.size() ? head + count : c.size();
  }
  size_t n = 0;
  std::memcpy(buf, c.data(), head);
  n = head;
  std::memcpy(buf + n, c.data() + tail_from, c.size() - tail_from);
  n += c.size() - tail_from;
  // Insert r at pos (below 1: the front; past the end: appended).
  size_t at = pos < 1 ? 0 : static_cast<size_t>(pos - 1) < n ? pos - 1 : n;
  size_t ins = r.size();
  if (n + ins > kMaxTextLength) ins = kMaxTextLength - n;
  std::memmove(buf + at + ins, buf + at, n - at);
  std::memcpy(buf + at, r.data(), ins);
  n += ins;
  if (n > kMaxTextLength) n = kMaxTextLength;
  run.PushText(buf, n);
}

void Replicate(EvalRun& run) {
  int times = Count16(run.PopNum());
  std::string_view c = run.PopTextCopy(0);
  char* buf = run.st->scratch[1];
  size_t n = 0;
  for (int i = 0; i < times && !c.empty() && n < kMaxTextLength; ++i) {
    size_t k = n + c.size() <= kMaxTextLength ? c.size() : kMaxTextLength - n;
    std::memcpy(buf + n, c.data(), k);
    n += k;
  }
  run.PushText(buf, n);
}

void Space(EvalRun& run) {
  int n = Count16(run.PopNum());
  if (n < 0) n = 0;
  if (n > static_cast<int>(kMaxTextLength)) n = kMaxTextLength;
  char* buf = run.st->scratch[0];
  std::memset(buf, ' ', n);
  run.PushText(buf, n);
}

void Chr(EvalRun& run) {
  char c = static_cast<char>(static_cast<uint32_t>(Trunc32(run.PopNum())) & 0xFF);
  run.PushText(&c, c == 0 ? 0 : 1);
}

void Str(EvalRun& run, uint16_t args) {
  int width = 10, decimals = 0;
  if (args == 3) decimals = Trunc32(run.PopNum());
  if (args >= 2) width = Trunc32(run.PopNum());
  double n = run.PopNum();
  if (width > static_cast<int>(kMaxTextLength)) width = kMaxTextLength;
  if (width < 0) width = 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 18) decimals = 18;
  char* buf = run.st->scratch[0];
  size_t len = StrText(n, width, decimals, buf, kScratchSize);
  run.PushText(buf, len);
}

void SoundexOf(EvalRun& run) {
  std::string_view c = run.PopText();
  const std::string code = Soundex(c);
  run.PushText(code.data(), code.size());
}

void Iif(EvalRun& run) {
  std::string_view second = run.PopTextCopy(1);
  std::string_view first = run.PopTextCopy(0);
  uint16_t cond = run.PopWord();
  run.PushText(cond != 0 ? first : second);
}

}  // namespace

bool RunStringFunction(EvalRun& run, int16_t opcode, uint16_t args) {
  switch (opcode) {
    case op::kUpper:
    case op::kLower:
      ChangeCase(run, opcode == op::kUpper);
      return true;
    case op::kTrim:
    case op::kRtrim:
      TrimRight(run);
      return true;
    case op::kLtrim:
      TrimLeft(run);
      return true;
    case op::kLeft:
    case op::kRight:
      KeepEnd(run, opcode == op::kRight);
      return true;
    case op::kSubstr:
      Substr(run);
      return true;
    case op::kStuff:
      Stuff(run);
      return true;
    case op::kReplicate:
      Replicate(run);
      return true;
    case op::kSpace:
      Space(run);
      return true;
    case op::kChr:
      Chr(run);
      return true;
    case op::kStr:
      Str(run, args);
      return true;
    case op::kSoundex:
      SoundexOf(run);
      return true;
    case op::kIif:
      Iif(run);
      return true;
    default:
      return false;
  }
}

}  // namespace kelvane::expr
