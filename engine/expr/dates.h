// Dates in their three forms: the stored field text (YYYYMMDD, eight blanks
// for none), the Julian day number the expression engine computes with (0 for
// none), and the display text of the current DateFormat / CenturyOn.
//
// The calendar is the proleptic Gregorian one from year 1 to year 9999.
// No operation here reports an error: impossible dates give 0 (blank), texts
// that are not numbers read as 0, and day numbers beyond 31 December 9999
// show as that date.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// Day number of 31 December of year 0: anything up to it is a blank date.
inline constexpr int32_t kDayBeforeYearOne = 1721425;
// Day number of 1 January 2000 (handy in callers and tests).
inline constexpr int32_t kDayOf2000 = 2451545;
// Day number of 31 December 9999, the last date shown.
inline constexpr int32_t kLastShownDay = 5373484;

// Width of the stored form of a date field.
inline constexpr size_t kStoredDateWidth = 8;

struct DateParts {
  int year = 0, month = 0, day = 0;
};

// True for years divisible by 4 and not by 100, or divisible by 400 (year 0
// is a leap year).
bool IsLeapYear(int year);

// Day number of year/month/day, or 0 for an impossible date (year below 0,
// month outside 1..12, day outside the month, or a year so large that its
// day number does not fit 32 bits). Year 0 counts as a leap year and gets
// the day numbers of year 1.
int32_t DateFromParts(int year, int month, int day);

// The calendar date of a day number. The caller keeps the argument in
// kDayBeforeYearOne + 1 .. kLastShownDay; other values are clamped there.
DateParts PartsOfDay(int32_t day);

// Stored text (8 bytes: year 1-4, month 5-6, day 7-8, each read by
// TextToInteger) to day number; eight blanks or an impossible date give 0.
int32_t DbfToDate(std::string_view stored);

// Day number to the stored text: eight blanks for a blank date (day number
// up to kDayBeforeYearOne), else YYYYMMDD with leading zeros.
std::string DateToDbf(int32_t day);

// The display text of a day number (DTOC) in the order and separator of
// DateFormat, with a four-digit year while CenturyOn is set, else two.
// A blank date gives the blank text of the format ("  /  /  " for format 0).
std::string DisplayText(int32_t day);

// The blank display text of the current DateFormat and CenturyOn.
std::string BlankDisplayText();

// A display text rearranged as MM/DD/YY (or MM/DD/YYYY) with "/" separators,
// using DateFormat to know the order of its parts. At most 10 characters are
// read; a text with none of "-", "." or "/" comes back unchanged. A blank date
// text normalises to "00/00/00".
std::string NormalizedText(std::string_view text);

// A date text typed by a person (CTOD, searches on date keys) to a day
// number: parts read in DateFormat order, a two-digit year taken in
// CenturyBase; 0 for an impossible date or a text that is not a date.
int32_t TextToDate(std::string_view text);

// Weekday 1 (Sunday) .. 7 (Saturday) of a day number: the weekday of the
// date itself, whatever its display text shows of the year; 0 for a blank
// date.
int Weekday(int32_t day);

// Name of the weekday of a day number in the language of DateFormat, padded
// with blanks to the width of its table; 10 blanks for a blank date. The
// bytes are code page 437 (code page 866 for the Russian names).
std::string DayName(int32_t day);

// Name of the month of a day number, the same way; 9 blanks for a blank date.
std::string MonthName(int32_t day);

// Today's local date as a day number (DATE()).
int32_t TodayDate();

}  // namespace kelvane
