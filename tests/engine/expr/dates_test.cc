/*
 * Checks the day numbers that stand for dates and the texts and names made from them. A date is a
 * 32-bit Julian day number with 0 as the blank date; DateFromParts and PartsOfDay convert it, and
 * std::chrono serves as an independent calendar to compare with. The text functions also depend on
 * DateFormat, CenturyOn and CenturyBase in the global state, and DateFormat picks the language of
 * the names as well. SetUp fixes all three, and the tests then change them row by row.
 */
#include "engine/expr/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"

namespace kelvane {
namespace {

namespace chr = std::chrono;

// Julian day number of 1 January 1970, the epoch of sys_days.
constexpr int32_t kUnixEpochDay = 2440588;

// sys_days counts from 1970 and is negative before it, so adding the epoch's number gives the
// Julian day: 1 January 2000 is 10957 + 2440588 = 2451545. Nothing is checked here, so only real
// dates may be passed in.
int32_t ReferenceDay(int y, int m, int d) {
  chr::sys_days s{chr::year{y} / chr::month{static_cast<unsigned>(m)} /
                  chr::day{static_cast<unsigned>(d)}};
  return static_cast<int32_t>(s.time_since_epoch().count()) + kUnixEpochDay;
}

class DatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    Eng().DateFormat = 0;
    Eng().CenturyOn = false;
    Eng().CenturyBase = 1900;
  }
};

TEST_F(DatesTest, EveryDayOfTheCalendarMatchesTheProlepticGregorianCalendar) {
  // Walk every day from 1 January of year 1 to 31 December 9999 and check
  // both directions against an independent calendar.
  int32_t expected = kDayBeforeYearOne + 1;
  EXPECT_EQ(ReferenceDay(1, 1, 1), expected);
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      // The length of the month comes from chrono, so the leap year rule under test is not used to
      // check itself.
      const int len = static_cast<int>(static_cast<unsigned>(
          chr::year_month_day_last{chr::year{y} / chr::month{static_cast<unsigned>(m)} / chr::last}
              .day()));
      for (int d = 1; d <= len; ++d, ++expected) {
        // The expected number grows by one per day, so a gap or a repeat anywhere shows up at
        // once. ASSERT stops at the first mismatch, as one early slip could otherwise report
        // millions of days.
        ASSERT_EQ(DateFromParts(y, m, d), expected) << y << "-" << m << "-" << d;
        DateParts p = PartsOfDay(expected);
        ASSERT_TRUE(p.year == y && p.month == m && p.day == d) << expected;
      }
      // The day after the last one must be refused and not carried into the next month.
      ASSERT_EQ(DateFromParts(y, m, len + 1), 0) << y << "-" << m;
    }
  }
  // The loop leaves the counter one past 31 December 9999, hence the minus one.
  EXPECT_EQ(expected - 1, kLastShownDay);
}

TEST_F(DatesTest, DateFromPartsRefusesImpossibleDates) {
  // Year 0 starts at the same number as year 1 but has a 29 February, which gets 1721426 + 31 + 28
  // = 1721485. That is also 1 March of year 1, so such a number does not tell which of the two
  // years was meant. A year whose number no longer fits gives 0.
  struct Case {
    int y, m, d;
    int32_t want;
  } cases[] = {
      {1998, 2, 29, 0},
      {2000, 2, 29, 2451604},
      {1900, 2, 29, 0},
      {1998, 4, 31, 0},
      {1998, 0, 1, 0},
      {1998, 13, 1, 0},
      {1998, 1, 0, 0},
      {-1, 1, 1, 0},
      {2000, 1, 1, kDayOf2000},
      {1998, 1, 2, 2450816},
      {1, 1, 1, 1721426},
      // year 0 is accepted, is a leap year, and shares the numbers of year 1
      {0, 1, 1, 1721426},
      {0, 2, 29, 1721485},
      {0, 3, 1, 1721486},
      {1, 3, 1, 1721485},
      // beyond 9999 the numbers go on while they fit 32 bits
      {10000, 1, 1, 5373485},
      {2147483647, 12, 31, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DateFromParts(c.y, c.m, c.d), c.want) << c.y << "-" << c.m << "-" << c.d;
}

TEST_F(DatesTest, StoredTextConvertsBothWays) {
  // A blank may stand in front of a digit, as in "1998 1 2", but not behind it: "19981 2 " has "1
  // " for a month and reads as blank.
  struct Case {
    const char* stored;
    int32_t day;
  } reads[] = {
      {"19980102", 2450816}, {"        ", 0},       {"19981301", 0},
      {"19980230", 0},       {"20000229", 2451604}, {"1998 1 2", 2450816},
      {"19981 2 ", 0},       {"abcdefgh", 0},       {"00010101", 1721426},
  };
  for (const Case& c : reads) EXPECT_EQ(DbfToDate(c.stored), c.day) << c.stored;
  EXPECT_EQ(DbfToDate("1998"), 0);  // too short

  EXPECT_EQ(DateToDbf(0), "        ");
  // The day before year one is written as blanks just like 0, so the first number with a text of
  // its own is 1721426.
  EXPECT_EQ(DateToDbf(kDayBeforeYearOne), "        ");
  EXPECT_EQ(DateToDbf(kDayOf2000), "20000101");
  EXPECT_EQ(DateToDbf(1721426), "00010101");
  EXPECT_EQ(DateToDbf(kLastShownDay), "99991231");
}

TEST_F(DatesTest, DisplayTextInEveryFormat) {
  const int32_t jan2 = DateFromParts(1998, 1, 2);
  // A blank date keeps its separators and the width of a filled one. The year's place follows the
  // format: with the century on, format 1 has its four blanks in front and the others have them at
  // the end.
  struct Case {
    uint8_t format;
    const char *two, *four, *blank2, *blank4;
  } cases[] = {
      {0, "01/02/98", "01/02/1998", "  /  /  ", "  /  /    "},
      {1, "98.01.02", "1998.01.02", "  .  .  ", "    .  .  "},
      {2, "02/01/98", "02/01/1998", "  /  /  ", "  /  /    "},
      {3, "02-01-98", "02-01-1998", "  -  -  ", "  -  -    "},
      {4, "02.01.98", "02.01.1998", "  .  .  ", "  .  .    "},
      {5, "02.01.98", "02.01.1998", "  .  .  ", "  .  .    "},
      {6, "02.01.98", "02.01.1998", "  .  .  ", "  .  .    "},
      {7, "02.01.98", "02.01.1998", "  .  .  ", "  .  .    "},
      {8, "02/01/98", "02/01/1998", "  /  /  ", "  /  /    "},
  };
  for (const Case& c : cases) {
    Eng().DateFormat = c.format;
    Eng().CenturyOn = false;
    EXPECT_EQ(DisplayText(jan2), c.two) << int(c.format);
    EXPECT_EQ(DisplayText(0), c.blank2) << int(c.format);
    EXPECT_EQ(DisplayText(kDayBeforeYearOne), c.blank2) << int(c.format);
    EXPECT_EQ(BlankDisplayText(), c.blank2) << int(c.format);
    Eng().CenturyOn = true;
    EXPECT_EQ(DisplayText(jan2), c.four) << int(c.format);
    EXPECT_EQ(DisplayText(0), c.blank4) << int(c.format);
  }
}

TEST_F(DatesTest, DisplayTextOfTheMillenniumAndBeyondTheLastDay) {
  EXPECT_EQ(DisplayText(kDayOf2000), "01/01/00");
  Eng().DateFormat = 1;
  EXPECT_EQ(DisplayText(kDayOf2000), "00.01.01");
  Eng().DateFormat = 3;
  EXPECT_EQ(DisplayText(kDayOf2000), "01-01-00");
  Eng().DateFormat = 0;
  Eng().CenturyOn = true;
  EXPECT_EQ(DisplayText(kDayOf2000), "01/01/2000");
  // Days past the last one are shown as 31 December 9999, so different numbers can share one text.
  EXPECT_EQ(DisplayText(kLastShownDay + 1000), "12/31/9999");
  EXPECT_EQ(DisplayText(1721426), "01/01/0001");
}

TEST_F(DatesTest, NormalizedTextBringsEveryFormatToMonthDayYear) {
  const int32_t jan2 = DateFromParts(1998, 1, 2);
  for (uint8_t f = 0; f <= 8; ++f) {
    Eng().DateFormat = f;
    Eng().CenturyOn = false;
    EXPECT_EQ(NormalizedText(DisplayText(jan2)), "01/02/98") << int(f);
    // Blank parts are filled with zeros, so a blank date normalizes to text that looks filled but
    // names no real day.
    EXPECT_EQ(NormalizedText(DisplayText(0)), "00/00/00") << int(f);
    Eng().CenturyOn = true;
    EXPECT_EQ(NormalizedText(DisplayText(jan2)), "01/02/1998") << int(f);
  }
}

TEST_F(DatesTest, NormalizedTextOfLooseTexts) {
  // The separator is searched for in the text and not taken from the format: "2.1.98" splits at
  // the dots although format 2 shows slashes. The format only says which part is the month, day or
  // year. Nothing checks that the parts form a date, so "1-2/98" splits into "1" and "2/98", and
  // the missing year becomes "00".
  struct Case {
    uint8_t format;
    bool century;
    const char *in, *out;
  } cases[] = {
      {0, false, "1/2/98", "01/02/98"},
      {0, false, " 1 / 2 /98", "01/02/98"},  // blanks around the parts go
      {2, false, "2.1.98", "01/02/98"},      // "." found before "/"
      {0, false, "1-2/98", "01/2/98/00"},    // "-" wins; "2/98" is one part
      {0, false, "19980102", "19980102"},    // no separator: unchanged
      {0, false, "1/2", "01/02/00"},         // missing part becomes 00
      {0, true, "1/2/98", "01/02/1998"},     // century from CenturyBase
      {0, true, "1/2/1998", "01/02/1998"},
      {1, false, "98.1.2", "01/02/98"},
      {0, false, "12345/6/7", "1234/06/07"},       // first parts keep 4 characters
      {0, false, "01/02/98xxxxxx", "01/02/98xx"},  // at most 10 characters are read
  };
  for (const Case& c : cases) {
    Eng().DateFormat = c.format;
    Eng().CenturyOn = c.century;
    EXPECT_EQ(NormalizedText(c.in), c.out) << c.in;
  }
}

TEST_F(DatesTest, TextToDateReadsInTheOrderOfTheFormat) {
  // The same text can be valid in one format and blank in another: "31/12/99" has month 31 in
  // format 0 but is 31 December in format 2. CenturyBase is added to two-digit years only, so with
  // 2000 the year 98 becomes 2098 while 1998 stays.
  struct Case {
    uint8_t format;
    int century_base;
    const char* in;
    int y, m, d;  // y = 0: blank date expected
  } cases[] = {
      {0, 1900, "1/2/98", 1998, 1, 2},
      {0, 1900, "01/02/98", 1998, 1, 2},
      {0, 2000, "01/02/98", 2098, 1, 2},
      {0, 2000, "01/02/1998", 1998, 1, 2},
      {2, 1900, "1/2/98", 1998, 2, 1},
      {2, 1900, "01/02/98", 1998, 2, 1},
      {0, 1900, "31/12/99", 0, 0, 0},
      {2, 1900, "31/12/99", 1999, 12, 31},
      {2, 2000, "31/12/99", 2099, 12, 31},
      {1, 1900, "98.01.02", 1998, 1, 2},
      {3, 1900, "02-01-98", 1998, 1, 2},
      {5, 1900, "29.02.2000", 2000, 2, 29},
      {5, 1900, "29.02.1900", 0, 0, 0},
      {0, 1900, "19980102", 0, 0, 0},
      {0, 1900, " 1/ 2/98", 1998, 1, 2},
      {0, 1900, "  /  /  ", 0, 0, 0},
      {0, 1900, "", 0, 0, 0},
      {0, 1900, "ab/cd/ef", 0, 0, 0},
      {0, 1900, "01/02/1998 and more", 1998, 1, 2},  // only 10 characters are read
  };
  for (const Case& c : cases) {
    Eng().DateFormat = c.format;
    Eng().CenturyBase = c.century_base;
    const int32_t want = c.y ? DateFromParts(c.y, c.m, c.d) : 0;
    EXPECT_EQ(TextToDate(c.in), want) << c.in << " format " << int(c.format);
    EXPECT_FALSE(Eng().CenturyOn) << "the century setting comes back";
  }
  // The rows above ran with the flag off. This run with it on would catch a TextToDate that simply
  // leaves it cleared.
  Eng().CenturyOn = true;
  EXPECT_EQ(TextToDate("01/02/98"), DateFromParts(1998, 1, 2));
  EXPECT_TRUE(Eng().CenturyOn);
}

TEST_F(DatesTest, TextToDateReadsBackEveryDisplayText) {
  // All three days lie in the century that CenturyBase names. With two-digit years the text has
  // lost its century, so a day from another one would not come back.
  const int32_t days[] = {DateFromParts(1998, 1, 2), DateFromParts(1999, 12, 31),
                          DateFromParts(1904, 2, 29)};
  for (uint8_t f = 0; f <= 8; ++f) {
    Eng().DateFormat = f;
    for (bool century : {false, true}) {
      Eng().CenturyOn = century;
      for (int32_t d : days)
        EXPECT_EQ(TextToDate(DisplayText(d)), d) << int(f) << " " << DisplayText(d);
    }
  }
}

// The weekday is that of the date itself: CenturyBase and the two-digit
// year of the display text do not move it to another century.
TEST_F(DatesTest, WeekdayIsThatOfTheStoredDate) {
  for (int base : {1900, 2000}) {
    Eng().CenturyBase = base;
    // Sunday is 1 and Saturday 7, which leaves 0 free for the blank date.
    EXPECT_EQ(Weekday(DateFromParts(1998, 1, 2)), 6);  // Friday
    EXPECT_EQ(Weekday(DateFromParts(2098, 1, 2)), 5);  // Thursday
    EXPECT_EQ(Weekday(DateFromParts(1900, 1, 1)), 2);  // Monday
    EXPECT_EQ(DayName(DateFromParts(1998, 1, 2)), "Friday   ");
    EXPECT_EQ(DayName(DateFromParts(2098, 1, 2)), "Thursday ");
  }
  EXPECT_EQ(Weekday(0), 0);
  // Every day of four centuries against an independent weekday.
  for (int32_t d = DateFromParts(1800, 1, 1); d <= DateFromParts(2199, 12, 31); ++d) {
    DateParts p = PartsOfDay(d);
    chr::weekday wd{chr::sys_days{chr::year{p.year} / chr::month{static_cast<unsigned>(p.month)} /
                                  chr::day{static_cast<unsigned>(p.day)}}};
    // chrono numbers the days from Sunday as 0, hence the plus one.
    ASSERT_EQ(Weekday(d), static_cast<int>(wd.c_encoding()) + 1)
        << p.year << "-" << p.month << "-" << p.day;
  }
}

TEST_F(DatesTest, DayAndMonthNamesOfEveryLanguage) {
  const int32_t friday = DateFromParts(1998, 1, 2);  // a Friday in January
  const int32_t sunday = DateFromParts(1998, 3, 1);  // a Sunday in March
  const int32_t sept = DateFromParts(1998, 9, 15);
  const int32_t aug = DateFromParts(1998, 8, 1);
  const int32_t dec = DateFromParts(1998, 12, 1);
  // The names are compared as raw code page bytes, trailing blanks included. "D\x82" and "cembre"
  // are separate literals because 'c' is a hex digit and would be drawn into the escape; the 'r'
  // after \x84 is not one, so that name needs no split.
  struct Case {
    uint8_t format;
    int32_t day;
    const char *dayName, *monthName;
  } cases[] = {
      {0, friday, "Friday   ", "January  "},
      {2, sunday, "Sunday   ", "March    "},
      {3, friday, "Venerdi  ", "Gennaio  "},
      {3, sunday, "Domenica ", "Marzo    "},
      {4, friday, "Vendredi", "Janvier  "},
      {7, sunday, "Dimanche", "Mars     "},
      {4, aug, "Samedi  ", "Ao\x96t     "},
      {4, dec, "Mardi   ",
       "D\x82"
       "cembre "},
      {5, friday, "Freitag   ", "Januar   "},
      {5, sunday, "Sonntag   ", "M\x84rz     "},
      {6, friday, "Viernes  ", "Enero     "},
      {6, sept, "Martes   ", "Septiembre"},
      // Russian, code page 866: Pyatnitsa, Yanvar'
      {8, friday, "\x8F\xEF\xE2\xAD\xA8\xE6\xA0    ", "\x9F\xAD\xA2\xA0\xE0\xEC  "},
      // Voskresenie (11 letters, no blank), Mart
      {8, sunday, "\x82\xAE\xE1\xAA\xE0\xA5\xE1\xA5\xAD\xEC\xA5", "\x8C\xA0\xE0\xE2    "},
  };
  for (const Case& c : cases) {
    Eng().DateFormat = c.format;
    EXPECT_EQ(DayName(c.day), c.dayName) << int(c.format);
    EXPECT_EQ(MonthName(c.day), c.monthName) << int(c.format);
  }
}

TEST_F(DatesTest, NamesHaveTheWidthOfTheirLanguageAndBlankDatesGiveBlanks) {
  // The widths are indexed by DateFormat and differ between languages, and between days and
  // months: format 8 has 11 for days but 8 for months. Text laid out in columns cannot count on
  // one fixed width.
  const size_t dayWidth[9] = {9, 9, 9, 9, 8, 10, 9, 8, 11};
  const size_t monthWidth[9] = {9, 9, 9, 9, 9, 9, 10, 9, 8};
  for (uint8_t f = 0; f <= 8; ++f) {
    Eng().DateFormat = f;
    for (int d = 1; d <= 7; ++d) {
      std::string n = DayName(DateFromParts(1998, 2, d));  // 1 February 1998 is a Sunday
      EXPECT_EQ(n.size(), dayWidth[f]) << int(f);
      // The name starts at the left edge, so any padding stands behind it.
      EXPECT_NE(n[0], ' ');
    }
    for (int m = 1; m <= 12; ++m) {
      std::string n = MonthName(DateFromParts(1998, m, 1));
      EXPECT_EQ(n.size(), monthWidth[f]) << int(f);
      EXPECT_NE(n[0], ' ');
    }
    // A blank date gives 10 and 9 blanks in every language, which need not match the width of the
    // names: in format 8 the day names have 11 characters.
    EXPECT_EQ(DayName(0), std::string(10, ' '));
    EXPECT_EQ(MonthName(0), std::string(9, ' '));
  }
}

TEST_F(DatesTest, TodayIsTheSystemDate) {
  // The clock is read before TodayDate, so midnight can only make the engine's day one later,
  // never one earlier. That is why want + 1 is allowed below and want - 1 is not.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  const int32_t today = TodayDate();
  // Allow for midnight passing between the two readings.
  const int32_t want = DateFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  EXPECT_TRUE(today == want || today == want + 1) << today << " " << want;
}

}  // namespace
}  // namespace kelvane
