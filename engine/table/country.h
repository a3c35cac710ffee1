// Country settings at start-up: the country code chooses DateFormat and
// CountryFormat and the number separators.
//   code  format  decimal  thousands
//   2     7       .        ,
//   7     8       .        blank
//   33    4       ,        .
//   34    6       ,        .
//   39    3       ,        .
//   44    2       .        ,
//   49    5       ,        .
//   other 0       .        ,
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The code of a COUNTRY setting: "COUNTRY=" + value with every blank
// removed, the three characters after "=" without leading zeros; nothing
// when they are not a number.
std::optional<int> CountryFromSetting(std::string_view value);
// The code of a locale name such as "de_DE.UTF-8" (by its territory, and
// its language for Canada); 1 when it names none of the countries above.
int CountryFromLocale(std::string_view locale);
// The country code in force: COUNTRY when set and readable, else the
// locale of LC_ALL, LC_NUMERIC or LANG (the first one set).
int SystemCountryCode();
// Sets DateFormat, CountryFormat and the separators for `code`.
void ApplyCountry(int code);

}  // namespace kelvane
