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
  constexpr int kSig = 18;
  char d[kSig + 1];  // significant digits; d[0] is the digit of 10^exp10
  int exp10 = 0;
  if (ax == 0) {
    std::memset(d, '0', kSig);
  } else {
    char sci[64];
    auto r = std::to_chars(sci, sci + sizeof sci, ax, std::chars_format::scientific, kSig - 1);
    int n = 0;
    const char* p = sci;
    for (; p < r.ptr && *p != 'e'; ++p) {
      if (*p >= '0' && *p <= '9') d[n++] = *p;
    }
    ++p;  // past 'e'
    if (p < r.ptr && *p == '+') ++p;
    std::from_chars(p, r.ptr, exp10);
  }
  // Round to the digits shown.
  const int keep = exp10 + 1 + decimals;
  if (keep < kSig) {
    if (keep < 0) {
      std::memset(d, '0', kSig);
      exp10 = 0;
    } else {
      const bool up = d[keep] >= '5';
      std::memset(d + keep, '0', kSig - keep);
      if (!up) {
        if (keep == 0) exp10 = 0;
      } else {
        int i = keep - 1;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i >= 0) {
          ++d[i];
        } else {
          std::memmove(d + 1, d, kSig - 1);
          d[0] = '1';
          ++exp10;
        }
      }
    }
  }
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
  if (width > static_cast<int>(kMaxTextLength)) width = kMaxTextLength;
  size_t pad = width > 0 && n < static_cast<size_t>(width) ? static_cast<size_t>(width) - n : 0;
  size_t total = pad + n < kMaxTextLength ? pad + n : kMaxTextLength;
  if (total > cap) total = cap;
  size_t k = 0;
  for (; k < pad && k < total; ++k) buf[k] = ' ';
  for (size_t i = 0; k < total; ++k, ++i) buf[k] = text[i];
  return total;
}

bool RunStringFunction(EvalRun& run, int16_t opcode, uint16_t args) {
  switch (opcode) {
    // a..z and A..Z only, in every code page (engine/table/code_page.h).
    case op::kUpper:
    case op::kLower: {
      char* t = run.TopText();
      if (!t) return true;
      for (; *t; ++t) {
        if (opcode == op::kUpper && *t >= 'a' && *t <= 'z') *t = static_cast<char>(*t - 32);
        if (opcode == op::kLower && *t >= 'A' && *t <= 'Z') *t = static_cast<char>(*t + 32);
      }
      return true;
    }
    case op::kTrim:
    case op::kRtrim: {
      char* t = run.TopText();
      if (!t) return true;
      size_t n = std::strlen(t);
      while (n > 0 && t[n - 1] == ' ') --n;
      run.SetTopLength(n);
      return true;
    }
    case op::kLtrim: {
      char* t = run.TopText();
      if (!t) return true;
      size_t n = std::strlen(t), skip = 0;
      while (skip < n && t[skip] == ' ') ++skip;
      std::memmove(t, t + skip, n - skip);
      run.SetTopLength(n - skip);
      return true;
    }
    case op::kLeft:
    case op::kRight: {
      int count = Count16(run.PopNum());
      if (count < 0) count = 0;
      char* t = run.TopText();
      if (!t) return true;
      size_t n = std::strlen(t);
      if (static_cast<size_t>(count) < n) {
        if (opcode == op::kRight) std::memmove(t, t + n - count, count);
        run.SetTopLength(count);
      }
      return true;
    }
    case op::kSubstr: {
      int count = Count16(run.PopNum());
      int pos = Count16(run.PopNum());
      std::string_view c = run.PopTextCopy(0);
      if (pos < 1) pos = 1;
      std::string_view r;
      if (count > 0 && static_cast<size_t>(pos) <= c.size()) r = c.substr(pos - 1, count);
      run.PushText(r);
      return true;
    }
    case op::kStuff: {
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
      return true;
    }
    case op::kReplicate: {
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
      return true;
    }
    case op::kSpace: {
      int n = Count16(run.PopNum());
      if (n < 0) n = 0;
      if (n > static_cast<int>(kMaxTextLength)) n = kMaxTextLength;
      char* buf = run.st->scratch[0];
      std::memset(buf, ' ', n);
      run.PushText(buf, n);
      return true;
    }
    case op::kChr: {
      char c = static_cast<char>(static_cast<uint32_t>(Trunc32(run.PopNum())) & 0xFF);
      run.PushText(&c, c == 0 ? 0 : 1);
      return true;
    }
    case op::kStr: {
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
      return true;
    }
    case op::kSoundex: {
      std::string_view c = run.PopText();
      const std::string code = Soundex(c);
      run.PushText(code.data(), code.size());
      return true;
    }
    case op::kIif: {
      std::string_view second = run.PopTextCopy(1);
      std::string_view first = run.PopTextCopy(0);
      uint16_t cond = run.PopWord();
      run.PushText(cond != 0 ? first : second);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace kelvane::expr
