// The system's regional settings as the component layer uses them: the
// short date format and date separator (for the date conversion of date
// fields and the engine's date order) and the number separators.
#pragma once

#include <string>

namespace kelvane {

struct RegionalSettings {
  std::string ShortDateFormat = "M/d/yyyy";  // letters d, M, y in the system's order
  char DateSeparator = '/';
  char DecimalSeparator = '.';
  char ThousandsSeparator = ',';
};

// The settings of the process's locale (LC_TIME date order, LC_NUMERIC
// separators); the defaults above where the locale says nothing.
RegionalSettings SystemRegionalSettings();

// The settings in force (set by the layer's start-up).
const RegionalSettings& Regional();
void SetRegional(const RegionalSettings& settings);

// The engine's date order code for a short date format: 3, 5 or 2 when it
// begins with the day and the separator is "-", "." or "/"; else 0.
int DateOrderFor(const RegionalSettings& settings);

// The platform's date conversion: reads a date typed in the order of the
// short date format, parts separated by the date separator (blanks around
// the parts are ignored). Two parts take the current year; a year of one or
// two digits takes the century of the engine's CenturyBase. False when the
// text is not a valid date.
bool StrToDate(const std::string& text, int& year, int& month, int& day);

// The date text of the record image for a date, in the engine's DateFormat
// and CenturyOn.
std::string ImageDateText(int year, int month, int day);

}  // namespace kelvane
