// Trimming, padding, upper-casing and the text/number conversions.
#include "engine/base/conversions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/code_page.h"
#include "engine/base/engine_state.h"
#include "engine/base/real48.h"

namespace kelvane {
namespace {

constexpr char kBlank = ' ';
constexpr int kMaxExponent = 4998;  // |E| beyond this fails the number conversion
constexpr uint8_t kSharpS = 0xE1;   // code page 437
constexpr uint8_t kGermanFormat = 5;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The -1 for other characters doubles as the end-of-digits signal in TextToInteger.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the space counts as blank, not tabs or line ends. Returns t.size() when nothing else
// follows.
size_t SkipBlanks(std::string_view t, size_t i) {
  while (i < t.size() && t[i] == kBlank) ++i;
  return i;
}

void CutTo(std::string& s, size_t max) {
  if (s.size() > max) s.resize(max);
}

// Decimal digits and exponent of |x| rounded to 18 significant digits:
// |x| = 0.d1d2...d18 * 10^(exp10 + 1), i.e. d1 is the digit of 10^exp10.
struct Digits {
  std::string d;  // 18 digits, d[0] != '0' unless x is 0
  int exp10 = 0;
};

constexpr int kSignificant = 18;

// The value must be finite, because the code below relies on an 'e' in the output; NumberToText
// handles NaN and infinity before it gets here.
Digits DecimalDigits(double ax) {
  Digits out;
  if (ax == 0) {
    out.d.assign(kSignificant, '0');
    return out;
  }
  char buf[64];
  auto r =
      std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, kSignificant - 1);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i)
    if (IsDigit(s[i])) out.d.push_back(s[i]);
  int exp = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  out.exp10 = exp;
  return out;
}

// Rounds the digit string to `keep` digits (halves away from zero); a carry
// out of the first digit raises exp10. keep <= 0 rounds to 0 or to one unit
// of the first kept place.
void RoundDigits(Digits& g, int keep) {
  if (keep >= static_cast<int>(g.d.size())) return;
  // Even the first digit lies below the place next to the last kept one: 0.004 with one decimal
  // has keep -1 and becomes 0.
  if (keep < 0) {
    g.d.assign(g.d.size(), '0');
    g.exp10 = 0;
    return;
  }
  // The first dropped digit alone decides. With keep 0 that is the leading digit: 0.07 with one
  // decimal rounds up to 0.1 through the insertion below.
  bool up = g.d[static_cast<size_t>(keep)] >= '5';
  for (size_t i = static_cast<size_t>(keep); i < g.d.size(); ++i) g.d[i] = '0';
  if (!up) {
    if (keep == 0) g.exp10 = 0;
    return;
  }
  // The carry runs left over nines: 1.97 kept to two digits turns the 9 into 0 and the 1 into 2,
  // giving 2.0.
  int i = keep - 1;
  while (i >= 0 && g.d[static_cast<size_t>(i)] == '9') g.d[static_cast<size_t>(i--)] = '0';
  if (i >= 0) {
    ++g.d[static_cast<size_t>(i)];
  } else {
    // 9.99 -> 10.0, or rounding up into the place before the first digit
    g.d.insert(g.d.begin(), '1');
    // The inserted 1 would make 19 digits; dropping the last keeps the length at 18, and exp10
    // rises to match.
    g.d.pop_back();
    ++g.exp10;
  }
}

bool AllZero(const std::string& d) {
  return std::all_of(d.begin(), d.end(), [](char c) { return c == '0'; });
}

std::string FixedText(double ax, int decimals) {
  Digits g = DecimalDigits(ax);
  // exp10 + 1 digits stand before the point: 123.456 with 2 decimals keeps 2 + 1 + 2 = 5 digits
  // and gives "123.46".
  RoundDigits(g, g.exp10 + 1 + decimals);
  // A value rounded to nothing would otherwise keep its old place and print the wrong number of
  // digits before the point.
  if (AllZero(g.d)) g.exp10 = 0;
  // digit at place p (10^p): d[exp10 - p] when in range, else 0
  auto digitAt = [&](int p) -> char {
    int i = g.exp10 - p;
    // Places outside the 18 digits read as '0'. This fills the end of very large numbers and the
    // zeros after the point of small ones.
    return i >= 0 && i < static_cast<int>(g.d.size()) ? g.d[static_cast<size_t>(i)] : '0';
  };
  std::string s;
  // Starts at place 0 at least, so 0.5 gets its leading zero.
  for (int p = std::max(g.exp10, 0); p >= 0; --p) s.push_back(digitAt(p));
  if (decimals > 0) {
    s.push_back('.');
    for (int p = -1; p >= -decimals; --p) s.push_back(digitAt(p));
  }
  return s;
}

std::string ScientificText(double ax, int decimals) {
  // A negative count asks for the default of 14 digits after the point: 1234.5 gives
  // "1.23450000000000E+03". Zero leaves out the point as well.
  int after = decimals > 0 ? decimals : (decimals < 0 ? 14 : 0);
  if (after > kSignificant - 1) after = kSignificant - 1;
  Digits g = DecimalDigits(ax);
  RoundDigits(g, after + 1);
  if (AllZero(g.d)) g.exp10 = 0;
  std::string s(1, g.d[0]);
  if (after > 0) {
    s.push_back('.');
    s.append(g.d, 1, static_cast<size_t>(after));
  }
  s.push_back('E');
  s.push_back(g.exp10 < 0 ? '-' : '+');
  std::string e = std::to_string(std::abs(g.exp10));
  // The exponent has at least two digits, and a longer one is kept whole, as in "E+100".
  if (e.size() < 2) e.insert(0, 2 - e.size(), '0');
  return s + e;
}

void RemoveAll(std::string& s, char c) {
  s.erase(std::remove(s.begin(), s.end(), c), s.end());
}

}  // namespace

std::string RTrim(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == kBlank) --n;
  return std::string(text.substr(0, n));
}

std::string LTrim(std::string_view text) {
  return std::string(text.substr(SkipBlanks(text, 0)));
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  // first exists at this point, so find_last_not_of is certain to find a character too.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// width is a minimum: a longer text comes back uncut.
std::string PadRight(std::string_view text, int width) {
  std::string s(text);
  if (width > 0 && s.size() < static_cast<size_t>(width))
    s.append(static_cast<size_t>(width) - s.size(), kBlank);
  return s;
}

std::string CharString(char ch, int n) {
  if (n <= 0) return {};
  return std::string(std::min<size_t>(static_cast<size_t>(n), kMaxTextLength), ch);
}

uint8_t CountOccurrences(std::string_view pattern, std::string_view text) {
  if (pattern.empty() || text.empty()) return 0;
  uint8_t count = 0;
  if (pattern.size() == 1) {
    for (char c : text)
      if (c == pattern[0]) ++count;
    return count;
  }
  size_t from = 0;
  for (;;) {
    size_t at = text.find(pattern, from);
    if (at == std::string_view::npos) return count;
    ++count;
    // The search goes on behind the whole match, so matches do not overlap: "aa" occurs twice in
    // "aaaaa".
    from = at + pattern.size();
  }
}

char UpperAsciiChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = UpperAsciiChar(c);
  return s;
}

std::string UpperOem(std::string_view text, size_t max) {
  const bool german = Eng().CountryFormat == kGermanFormat;
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    uint8_t b = static_cast<uint8_t>(c);
    // Under the German format one byte becomes two letters and the result can outgrow the text,
    // which is why the cut to max comes after the loop. Under other formats the byte stays as it
    // is.
    if (german && b == kSharpS) {
      s += "SS";
    } else {
      s.push_back(UpperName(c));
    }
  }
  CutTo(s, max);
  return s;
}

std::string ZeroPadded(int64_t n, int digits) {
  std::string s = std::to_string(n);
  if (digits > 0 && s.size() < static_cast<size_t>(digits))
    s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

std::string IntText(int32_t n, int width) {
  // A number wider than width is returned whole; the padding only ever adds blanks on the left.
  std::string s = std::to_string(n);
  if (width > 0 && s.size() < static_cast<size_t>(width))
    s.insert(0, static_cast<size_t>(width) - s.size(), kBlank);
  return s;
}

namespace {

// An exponent "E[+|-]digits" at t[*i], if there is one, into *exponent;
// *i moves past it. False for an "E" without digits or beyond the largest
// exponent.
bool ParseExponent(std::string_view t, size_t* i, long* exponent) {
  // No exponent at all is a success and leaves *exponent at the caller's value.
  if (*i >= t.size() || (t[*i] != 'E' && t[*i] != 'e')) return true;
  ++*i;
  bool negative = false;
  if (*i < t.size() && (t[*i] == '+' || t[*i] == '-')) negative = t[(*i)++] == '-';
  size_t digits = 0;
  long value = 0;
  for (; *i < t.size() && IsDigit(t[*i]); ++*i, ++digits) {
    // Stops growing once it is past the limit, so value never exceeds 49989 however many digits
    // follow, while the loop still consumes them all.
    if (value <= kMaxExponent) value = value * 10 + (t[*i] - '0');
  }
  if (digits == 0 || value > kMaxExponent) return false;
  *exponent = negative ? -value : value;
  return true;
}

// The power of ten of the first non-zero digit of the mantissa `m`
// ("123.4" is 2, "0.005" is -3, no such digit 0).
long LeadingPlace(const std::string& m) {
  size_t dot = m.find('.');
  if (dot == std::string::npos) dot = m.size();
  const size_t nz = m.find_first_not_of("0.");
  if (nz == std::string::npos) return 0;
  return nz < dot ? static_cast<long>(dot - nz - 1) : -static_cast<long>(nz - dot);
}

}  // namespace

bool ParseNumber(std::string_view t, double* value) {
  *value = 0;
  // Only leading blanks are skipped. Since the scan must reach the end of the text, "12 " and
  // "12x" both fail, with *value left at 0.
  size_t i = SkipBlanks(t, 0);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  const size_t mant = i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "." and "-" fail.
  if (digits == 0) return false;
  const size_t mantEnd = i;
  long exponent = 0;
  if (!ParseExponent(t, &i, &exponent) || i != t.size()) return false;

  // A plain text the locale-free parser accepts: mantissa, then "e" exponent.
  std::string plain(t.substr(mant, mantEnd - mant));
  // The mantissa is brought to digits on both sides or no point at all: "5." becomes "5e0" and
  // ".5" becomes "0.5e0". The sign was taken off earlier and is applied at the end.
  if (plain.back() == '.') plain.pop_back();
  if (plain.front() == '.') plain.insert(0, "0");
  plain += 'e' + std::to_string(exponent);
  double x = 0;
  auto r = std::from_chars(plain.data(), plain.data() + plain.size(), x);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow fails; underflow is 0.
    if (LeadingPlace(plain.substr(0, plain.find('e'))) + exponent > 0) return false;
    x = 0;
  } else if (r.ec != std::errc() || r.ptr != plain.data() + plain.size() || !std::isfinite(x)) {
    return false;
  }
  *value = negative ? -x : x;
  return true;
}

double TextToNumber(std::string_view text) {
  double v;
  // Invalid text and a real zero look alike here; callers that must tell them apart need
  // ParseNumber.
  return ParseNumber(text, &v) ? v : 0.0;
}

int32_t TextToInteger(std::string_view t) {
  size_t i = SkipBlanks(t, 0);
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int64_t v = 0;
  size_t digits = 0;
  // The negative side reaches one further, so "-2147483648" is accepted.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  // A dollar sign marks hexadecimal: "$1F" is 31.
  if (i < t.size() && t[i] == '$') {
    ++i;
    for (; i < t.size() && HexValue(t[i]) >= 0; ++i, ++digits) {
      v = v * 16 + HexValue(t[i]);
      // Checked after each digit, so the 64-bit v cannot overflow on a long text. Out of range
      // gives 0, not the nearest limit.
      if (v > limit) return 0;
    }
  } else {
    for (; i < t.size() && IsDigit(t[i]); ++i, ++digits) {
      v = v * 10 + (t[i] - '0');
      if (v > limit) return 0;
    }
  }
  if (digits == 0 || i != t.size()) return 0;
  return static_cast<int32_t>(negative ? -v : v);
}

std::string NumberToText(double x, int width, int decimals) {
  if (decimals > 18) decimals = 18;
  std::string s;
  if (std::isnan(x)) {
    s = "NAN";
  } else if (std::isinf(x)) {
    s = x < 0 ? "-INF" : "INF";
  } else {
    double ax = std::fabs(x);
    // Fixed notation needs a decimal count of 0 or more and a value below 1e36; everything else is
    // written with an exponent.
    s = decimals >= 0 && ax < 1e36 ? FixedText(ax, decimals) : ScientificText(ax, decimals);
    // A value that rounds to zero is shown without its sign.
    bool zero = s.find_first_not_of("0.E+-") == std::string::npos;
    // -0.004 with 2 decimals is therefore "0.00", not "-0.00".
    if (x < 0 && !zero) s.insert(0, 1, '-');
  }
  if (width > static_cast<int>(kMaxTextLength)) width = kMaxTextLength;
  if (width > 0 && s.size() < static_cast<size_t>(width))
    s.insert(0, static_cast<size_t>(width) - s.size(), kBlank);
  CutTo(s, kMaxTextLength);
  return s;
}

size_t NumberToText(double x, int width, int decimals, char* buf, size_t cap) {
  std::string s = NumberToText(x, width, decimals);
  size_t n = std::min(s.size(), cap);
  // No terminating zero is written; the returned count is the only mark of the end, and text
  // beyond cap is dropped.
  std::memcpy(buf, s.data(), n);
  return n;
}

// Turns a number as typed into the form TextToNumber reads. With ',' as the decimal separator, "$
// 1.234,56" loses the dollar sign, the blank and the grouping point and ends as "1234.56".
std::string CleanNumberText(std::string_view text, size_t max) {
  const char dec = Eng().DecimalSeparator;
  std::string s(text.substr(0, std::min(text.size(), max)));
  if (s.empty()) return s;
  RemoveAll(s, '$');
  s.erase(0, s.find_first_not_of(" +") == std::string::npos ? s.size() : s.find_first_not_of(" +"));
  if (!s.empty() && s[0] == '-') {
    // Blanks and signs after the minus are dropped, so "- 5" becomes "-5"; a minus with nothing
    // behind it gives an empty text.
    size_t keep = s.find_first_not_of(" +-");
    if (keep == std::string::npos) return {};
    s.erase(0, keep);
    // Puts a zero before a leading separator, so with '.' as separator "-.5" becomes "-0.5". The
    // cut that follows keeps the added characters from exceeding max.
    if (s[0] == dec) s.insert(0, 1, '0');
    s.insert(0, 1, '-');
    CutTo(s, max);
  }
  if (dec == '.') {
    RemoveAll(s, ',');
  } else {
    // The grouping points must go before the separator becomes a point, or the two could not be
    // told apart.
    RemoveAll(s, '.');
    size_t at = s.find(dec);
    if (at != std::string::npos) s[at] = '.';
  }
  if (!s.empty() && s[0] == '.') {
    s.insert(0, 1, '0');
    CutTo(s, max);
  }
  size_t blank = s.find(kBlank);
  // Whatever follows the first blank is dropped: "12 kg" gives "12".
  if (blank != std::string::npos) s.resize(blank);
  size_t n = 0;
  while (n < s.size() && (IsDigit(s[n]) || s[n] == '.' || (n == 0 && s[n] == '-'))) ++n;
  s.resize(n);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

double LocalTextToReal(std::string_view text) {
  std::string s = CleanNumberText(text);
  if (s.empty()) return 0;
  // The round trip through Real48 leaves the value at the precision that type can hold.
  return Real48ToDouble(DoubleToReal48(TextToNumber(s)));
}

int32_t LocalTextToLong(std::string_view text) {
  std::string s = CleanNumberText(text);
  if (s.empty()) return 0;
  // The fraction is cut off, not rounded: "12.9" gives 12 and "-12.9" gives -12. Values beyond 32
  // bits give 0 through TextToInteger.
  return TextToInteger(std::string_view(s).substr(0, s.find('.')));
}

int16_t LocalTextToShort(std::string_view text) {
  if (text.empty()) return 0;
  std::string s(text.substr(SkipBlanks(text, 0)));
  // Removes the plus together with the blanks after it, so "+ 5" becomes "5".
  if (!s.empty() && s[0] == '+') s.erase(0, SkipBlanks(s, 1));
  RemoveAll(s, Eng().DecimalSeparator == '.' ? ',' : '.');
  size_t dollar = s.find('$');
  if (dollar != std::string::npos) s.erase(dollar, 1);
  size_t blank = s.find(kBlank);
  if (blank != std::string::npos) s.resize(blank);
  size_t n = 0;
  while (n < s.size() && (IsDigit(s[n]) || s[n] == '-')) ++n;
  // The decimal separator ends the number here, so a fraction is cut off.
  s.resize(n);
  if (s.empty()) return 0;
  int64_t v = TextToInteger(s);
  // TextToInteger returns 0 for overflow as well as for bad text, so a zero from text with other
  // digits in it needs a second look: "99999999999" must end as 32767.
  if (v == 0 && s.find_first_not_of("-0") != std::string::npos) {
    // Beyond 32 bits: clamp by sign like any other out-of-range value
    // (a malformed text such as "1-2" stays 0).
    bool wellFormed = s.find('-', 1) == std::string::npos && s != "-";
    if (wellFormed) v = s[0] == '-' ? INT64_MIN : INT64_MAX;
  }
  if (v < -32768) return -32768;
  if (v > 32767) return 32767;
  return static_cast<int16_t>(v);
}

int CompareBytes(const void* a, const void* b, size_t n) {
  const auto* p = static_cast<const uint8_t*>(a);
  const auto* q = static_cast<const uint8_t*>(b);
  // Bytes are compared unsigned, so 0xE1 sorts after 'z' whatever the sign of char. The result is
  // the difference at the first unequal byte.
  for (size_t i = 0; i < n; ++i)
    if (p[i] != q[i]) return static_cast<int>(p[i]) - static_cast<int>(q[i]);
  return 0;
}

// Exchanges the first k bytes with the n bytes after them in place, by three reversals. "ABcde"
// with k 2 and n 3 becomes "BAcde", then "BAedc", then "cdeAB".
void Rotate(void* block, size_t k, size_t n) {
  if (k == 0 || n == 0) return;
  auto* p = static_cast<uint8_t*>(block);
  std::reverse(p, p + k);
  std::reverse(p + k, p + k + n);
  std::reverse(p, p + k + n);
}

bool FileExists(std::string_view name) {
  if (name.empty()) return false;
  const std::string path(name);
  if (!Eng().Fs->Exists(path)) return false;
  // A directory search with the file attributes does not find directories.
  std::vector<std::string> entries;
  // Listing the entries below the path succeeds only for a directory, so a failed search is what
  // confirms a file.
  return Eng().Fs->FindFiles(path + "/*", &entries) != 0;
}

}  // namespace kelvane
