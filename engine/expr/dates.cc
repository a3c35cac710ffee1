// Day numbers, the stored date text, the display texts of the nine date
// formats, the weekday and the day and month names.
#include "engine/expr/dates.h"

#include <cstdint>

#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/expr/day_month_names.h"

namespace kelvane {
namespace {

// Days before each month in a common year; [12] is the year's length.
constexpr int kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

constexpr size_t kMaxDateText = 10;      // date texts are read up to this length
constexpr size_t kMaxPartLength = 4;     // a part of a date text keeps at most 4 characters
constexpr size_t kTwoDigitYearText = 8;  // "MM/DD/YY"
constexpr size_t kBlankDayName = 10;
constexpr size_t kBlankMonthName = 9;

// Order of the parts of a display text.
enum class Order { kMonthDayYear, kYearMonthDay, kDayMonthYear };

struct FormatShape {
  Order order;
  char separator;
};

FormatShape ShapeOf(uint8_t format) {
  switch (format) {
    case 0:
      return {Order::kMonthDayYear, '/'};
    case 1:
      return {Order::kYearMonthDay, '.'};
    case 3:
      return {Order::kDayMonthYear, '-'};
    case 4:
    case 5:
    case 6:
    case 7:
      return {Order::kDayMonthYear, '.'};
    default:
      return {Order::kDayMonthYear, '/'};  // 2, 8 and anything else
  }
}

int64_t DaysBeforeYear(int year) {
  if (year <= 1) return 0;
  const int64_t y = int64_t{year} - 1;
  return 365 * y + y / 4 - y / 100 + y / 400;
}

int YearLength(int year) {
  return IsLeapYear(year) ? 366 : 365;
}

int MonthLength(int year, int month) {
  int n = kDaysBefore[month] - kDaysBefore[month - 1];
  return month == 2 && IsLeapYear(year) ? n + 1 : n;
}

std::string Two(int n) {
  return ZeroPadded(n, 2);
}

// The separator of a date text: "-" before "." before "/"; 0 for none.
char SeparatorOf(std::string_view t) {
  for (char c : {'-', '.', '/'})
    if (t.find(c) != std::string_view::npos) return c;
  return 0;
}

struct Parts3 {
  std::string p[3];
};

// Splits at the separator into the text up to the first one, up to the
// second one, and the rest.
Parts3 SplitDate(std::string_view t, char sep) {
  Parts3 r;
  size_t a = t.find(sep);
  r.p[0] = std::string(t.substr(0, a));
  std::string_view rest = t.substr(a + 1);
  size_t b = rest.find(sep);
  if (b == std::string_view::npos) {
    r.p[1] = std::string(rest);
  } else {
    r.p[1] = std::string(rest.substr(0, b));
    r.p[2] = std::string(rest.substr(b + 1));
  }
  return r;
}

std::string ZeroPad2(std::string s) {
  if (s.size() < 2) s.insert(0, 2 - s.size(), '0');
  return s;
}

// The parts in month, day, year order according to DateFormat.
Parts3 InMonthDayYear(const Parts3& in) {
  switch (ShapeOf(Eng().DateFormat).order) {
    case Order::kMonthDayYear:
      return in;
    case Order::kYearMonthDay:
      return {{in.p[1], in.p[2], in.p[0]}};
    default:
      return {{in.p[1], in.p[0], in.p[2]}};
  }
}

std::string Joined(const Parts3& mdy) {
  return mdy.p[0] + "/" + mdy.p[1] + "/" + mdy.p[2];
}

int32_t PartAt(std::string_view t, size_t from, size_t n) {
  if (from >= t.size()) return TextToInteger("");
  return TextToInteger(t.substr(from, n));
}

std::string NormalizedOf(int32_t day) {
  return NormalizedText(DisplayText(day));
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DateFromParts(int year, int month, int day) {
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > MonthLength(year, month)) return 0;
  int dayOfYear = kDaysBefore[month - 1] + day + (month > 2 && IsLeapYear(year) ? 1 : 0);
  const int64_t n = DaysBeforeYear(year) + dayOfYear + kDayBeforeYearOne;
  // A year so large that its day number leaves 32 bits is no date either.
  return n > INT32_MAX ? 0 : static_cast<int32_t>(n);
}

DateParts PartsOfDay(int32_t day) {
  if (day <= kDayBeforeYearOne) day = kDayBeforeYearOne + 1;
  if (day > kLastShownDay) day = kLastShownDay;
  const int32_t n = day - kDayBeforeYearOne;  // 1 is 1 January of year 1
  // 146097 days in 400 years; the estimate is at most one year off.
  int year = static_cast<int>(static_cast<int64_t>(n) * 400 / 146097) + 1;
  while (year > 1 && DaysBeforeYear(year) >= n) --year;
  while (DaysBeforeYear(year) + YearLength(year) < n) ++year;
  int r = static_cast<int>(n - DaysBeforeYear(year));  // day of the year from 1
  DateParts p;
  p.year = year;
  const bool leap = IsLeapYear(year);
  if (leap && r == 60) {
    p.month = 2;
    p.day = 29;
    return p;
  }
  if (leap && r > 60) --r;
  int m = 12;
  while (kDaysBefore[m - 1] >= r) --m;
  p.month = m;
  p.day = r - kDaysBefore[m - 1];
  return p;
}

int32_t DbfToDate(std::string_view stored) {
  if (stored.size() < kStoredDateWidth) return 0;
  return DateFromParts(TextToInteger(stored.substr(0, 4)), TextToInteger(stored.substr(4, 2)),
                       TextToInteger(stored.substr(6, 2)));
}

std::string DateToDbf(int32_t day) {
  if (day <= kDayBeforeYearOne) return std::string(kStoredDateWidth, ' ');
  DateParts p = PartsOfDay(day);
  return ZeroPadded(p.year, 4) + Two(p.month) + Two(p.day);
}

std::string BlankDisplayText() {
  const FormatShape s = ShapeOf(Eng().DateFormat);
  const std::string year(Eng().CenturyOn ? 4 : 2, ' ');
  const std::string sep(1, s.separator);
  if (s.order == Order::kYearMonthDay) return year + sep + "  " + sep + "  ";
  return "  " + sep + "  " + sep + year;
}

std::string DisplayText(int32_t day) {
  if (day <= kDayBeforeYearOne) return BlankDisplayText();
  const DateParts p = PartsOfDay(day);
  const FormatShape s = ShapeOf(Eng().DateFormat);
  const std::string y = Eng().CenturyOn ? ZeroPadded(p.year, 4) : Two(p.year % 100);
  const std::string m = Two(p.month), d = Two(p.day), sep(1, s.separator);
  switch (s.order) {
    case Order::kMonthDayYear:
      return m + sep + d + sep + y;
    case Order::kYearMonthDay:
      return y + sep + m + sep + d;
    default:
      return d + sep + m + sep + y;
  }
}

std::string NormalizedText(std::string_view text) {
  text = text.substr(0, kMaxDateText);
  const char sep = SeparatorOf(text);
  if (!sep) return std::string(text);
  Parts3 parts = SplitDate(text, sep);
  for (int i = 0; i < 3; ++i) {
    std::string& p = parts.p[i];
    p = LTrim(RTrim(p));
    if (i < 2 && p.size() > kMaxPartLength) p.resize(kMaxPartLength);
    p = ZeroPad2(p);
  }
  Parts3 mdy = InMonthDayYear(parts);
  if (Eng().CenturyOn && mdy.p[2].size() == 2)
    mdy.p[2].insert(0, Two(Eng().CenturyBase / 100 % 100));
  return Joined(mdy);
}

int32_t TextToDate(std::string_view text) {
  text = text.substr(0, kMaxDateText);
  EngineState& e = Eng();
  const bool centuryWas = e.CenturyOn;
  e.CenturyOn = true;
  std::string arranged(text);
  if (const char sep = SeparatorOf(text)) {
    Parts3 parts = SplitDate(text, sep);
    for (std::string& p : parts.p) {
      if (p.size() > kMaxPartLength) p.resize(kMaxPartLength);
      p = ZeroPad2(p);
    }
    arranged = Joined(InMonthDayYear(parts));
  }
  const int month = PartAt(arranged, 0, 2);
  const int day = PartAt(arranged, 3, 2);
  int year = PartAt(arranged, 6, 4);
  if (year < 100 && arranged.size() == kTwoDigitYearText) year += e.CenturyBase;
  e.CenturyOn = centuryWas;
  return DateFromParts(year, month, day);
}

int Weekday(int32_t day) {
  if (day <= kDayBeforeYearOne) return 0;
  return static_cast<int>((int64_t{day} + 1) % 7) + 1;  // day 0 of the count was a Monday
}

std::string DayName(int32_t day) {
  if (day <= kDayBeforeYearOne) return std::string(kBlankDayName, ' ');
  const NameTables& t = NamesOfFormat(Eng().DateFormat);
  return std::string(NameAt(t.days, t.day_width, Weekday(day)));
}

std::string MonthName(int32_t day) {
  if (day <= kDayBeforeYearOne) return std::string(kBlankMonthName, ' ');
  const NameTables& t = NamesOfFormat(Eng().DateFormat);
  return std::string(NameAt(t.months, t.month_width, PartAt(NormalizedOf(day), 0, 2)));
}

int32_t TodayDate() {
  const os::CivilDate today = Eng().Fs->Today();
  return DateFromParts(today.year, today.month, today.day);
}

}  // namespace kelvane
