/*
 * Holds one process-wide set of regional settings, can derive such a set from the environment's
 * locale, and converts dates with their help. SystemRegionalSettings only returns a set; it takes
 * effect once passed to SetRegional. StrToDate reads typed dates by the regional order and
 * separator, whereas ImageDateText writes them by the engine's DateFormat and CenturyOn, so the
 * two forms may differ.
 */
#include "components/regional.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "engine/base/engine_state.h"

namespace kelvane {
namespace {

RegionalSettings& Current() {
  // Built on first use with the default settings. Regional hands out a reference to this object,
  // so a later SetRegional shows through references already taken.
  static RegionalSettings settings;
  return settings;
}

// The order of day, month and year in a format text ('d', 'M', 'y').
std::string OrderOf(const std::string& format) {
  std::string order;
  for (char c : format) {
    char k = 0;
    if (c == 'd' || c == 'D')
      k = 'd';
    else if (c == 'm' || c == 'M')
      k = 'M';
    else if (c == 'y' || c == 'Y')
      k = 'y';
    // Only the first of repeated letters counts: "dd.MM.yyyy" gives "dMy".
    if (k != 0 && order.find(k) == std::string::npos) order += k;
  }
  // A format lacking one of the three letters falls back to month, day, year, so callers can index
  // three positions without checking.
  if (order.size() != 3) order = "Mdy";
  return order;
}

bool IsLeap(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysIn(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, or the table is read out of bounds; StrToDate tests the month
  // before it calls this.
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

RegionalSettings SystemRegionalSettings() {
  RegionalSettings s;
  // The locale named by the environment, read without changing the
  // process's own (the engine's conversions are locale-free).
  locale_t loc = newlocale(LC_TIME_MASK | LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  // Without a usable locale the defaults are returned.
  if (loc == static_cast<locale_t>(0)) return s;
  const char* dfmt = nl_langinfo_l(D_FMT, loc);
  if (dfmt != nullptr && *dfmt != 0) {
    // "%m/%d/%y" -> "M/d/yy"; "%d.%m.%Y" -> "d.M.yyyy"; "%F" -> ISO order.
    std::string f = dfmt, out;
    char sep = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      if (f[i] == '%' && i + 1 < f.size()) {
        // The letter after the percent sign is consumed here, so a conversion not listed below
        // adds nothing to the format.
        char k = f[++i];
        if (k == 'd' || k == 'e')
          out += "d";
        else if (k == 'm')
          out += "M";
        else if (k == 'y')
          out += "yy";
        else if (k == 'Y')
          out += "yyyy";
        else if (k == 'F') {
          out += "yyyy-M-d";
          sep = '-';
        } else if (k == 'D') {
          out += "M/d/yy";
          sep = '/';
        }
      } else {
        out += f[i];
        // The first literal that is neither alphanumeric nor a blank becomes the date separator;
        // later ones don't replace it.
        if (sep == 0 && !std::isalnum(static_cast<unsigned char>(f[i])) && f[i] != ' ') sep = f[i];
      }
    }
    if (OrderOf(out).size() == 3 && out.find_first_of("dMy") != std::string::npos) {
      s.ShortDateFormat = out;
      if (sep != 0) s.DateSeparator = sep;
    }
  }
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // Only a single-byte separator fits the char. A longer one, such as a UTF-8 no-break space,
  // leaves the default in place.
  if (radix != nullptr && radix[0] != 0 && radix[1] == 0) s.DecimalSeparator = radix[0];
  const char* thou = nl_langinfo_l(THOUSEP, loc);
  if (thou != nullptr && thou[0] != 0 && thou[1] == 0) s.ThousandsSeparator = thou[0];
  // The strings from nl_langinfo_l belong to the locale, so it is freed only after the last of
  // them has been read.
  freelocale(loc);
  return s;
}

const RegionalSettings& Regional() {
  return Current();
}
void SetRegional(const RegionalSettings& settings) {
  Current() = settings;
}

int DateOrderFor(const RegionalSettings& settings) {
  const std::string& f = settings.ShortDateFormat;
  // A format that begins with the month or the year gives 0. Read as the cases of ImageDateText, 0
  // is m/d/y, 2 is d/m/y, 3 is d-m-y, and 5 falls to its default, d.m.y.
  if (f.empty() || (f[0] != 'd' && f[0] != 'D')) return 0;
  switch (settings.DateSeparator) {
    case '-':
      return 3;
    case '.':
      return 5;
    case '/':
      return 2;
    default:
      return 0;
  }
}

namespace {

// The numbers of a date text and how many digits each had: up to three
// groups of digits between the date separator, blanks allowed around them.
// False for any other text.
bool DateParts(const std::string& text, char separator, std::vector<int>& parts,
               std::vector<int>& digits) {
  size_t i = 0, n = text.size();
  auto skip_blanks = [&] {
    while (i < n && text[i] == ' ') ++i;
  };
  auto is_digit = [&] { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
  skip_blanks();
  while (i < n) {
    if (!is_digit()) return false;
    int value = 0, count = 0;
    for (; i < n && is_digit(); ++i, ++count) {
      // Digits after the ninth are counted but not added, which keeps the value within an int.
      if (count < 9) value = value * 10 + (text[i] - '0');
    }
    parts.push_back(value);
    digits.push_back(count);
    skip_blanks();
    if (i >= n) break;
    if (text[i] != separator || parts.size() == 3) return false;
    ++i;
    skip_blanks();
    // A separator must be followed by another group, so "12/31/" is refused.
    if (i >= n) return false;
  }
  // A blank text also arrives here, with no parts; StrToDate turns it down by their number.
  return true;
}

}  // namespace

bool StrToDate(const std::string& text, int& year, int& month, int& day) {
  const RegionalSettings& s = Regional();
  std::vector<int> parts;
  std::vector<int> digits;
  if (!DateParts(text, s.DateSeparator, parts, digits)) return false;
  if (parts.size() < 2) return false;
  std::string order = OrderOf(s.ShortDateFormat);
  int y = -1, m = -1, d = -1, ydigits = 4;
  if (parts.size() == 2) {
    // Day and month in their order; the year is the current one.
    std::string dm;
    for (char c : order)
      if (c != 'y') dm += c;
    // With the order "dMy", "5.3" gives day 5 and month 3; with "Mdy" it is the reverse.
    for (int k = 0; k < 2; ++k) (dm[k] == 'd' ? d : m) = parts[k];
    y = Eng().Fs->Today().year;
  } else {
    for (int k = 0; k < 3; ++k) {
      if (order[k] == 'd')
        d = parts[k];
      else if (order[k] == 'M')
        m = parts[k];
      else {
        y = parts[k];
        ydigits = digits[k];
      }
    }
    // A year of one or two digits is put into the century of CenturyBase: a base of 1930 adds
    // 1900, so 98 becomes 1998. Three digits or more are taken as typed.
    if (ydigits <= 2) y += (Eng().CenturyBase / 100) * 100;
  }
  // The results are assigned only after this test, so the caller's variables stay unchanged when
  // the date is refused.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysIn(y, m)) return false;
  year = y;
  month = m;
  day = d;
  return true;
}

std::string ImageDateText(int year, int month, int day) {
  char yy[8], mm[4], dd[4];
  if (Eng().CenturyOn)
    std::snprintf(yy, sizeof yy, "%04d", year % 10000);
  else
    std::snprintf(yy, sizeof yy, "%02d", year % 100);
  std::snprintf(mm, sizeof mm, "%02d", month % 100);
  std::snprintf(dd, sizeof dd, "%02d", day % 100);
  std::string y = yy, m = mm, d = dd;
  // With the century off, 31 December 1998 is "12/31/98" in case 0, "98.12.31" in case 1 and
  // "31.12.98" in the default.
  switch (Eng().DateFormat) {
    case 0:
      return m + "/" + d + "/" + y;
    case 1:
      return y + "." + m + "." + d;
    case 2:
      return d + "/" + m + "/" + y;
    case 3:
      return d + "-" + m + "-" + y;
    default:
      return d + "." + m + "." + y;
  }
}

}  // namespace kelvane
