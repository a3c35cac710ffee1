/*
 * Finds the country code and turns it into date format and number separators in the engine state.
 * SystemCountryCode reads the environment through Eng().Fs, which must be set before; a usable
 * COUNTRY value wins over the locale variables. ApplyCountry then copies the matching row.
 */
#include "engine/table/country.h"

#include "engine/base/engine_state.h"

namespace kelvane {

std::optional<int> CountryFromSetting(std::string_view value) {
  std::string text = "COUNTRY=";
  for (char c : value) {
    if (c != ' ') text += c;
  }
  // "049" becomes "49" and gives 49; "000" or an empty value leaves nothing and counts as no
  // setting.
  std::string code = text.substr(8, 3);
  size_t lead = code.find_first_not_of('0');
  code = lead == std::string::npos ? std::string() : code.substr(lead);
  if (code.empty()) return std::nullopt;
  int n = 0;
  for (char c : code) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

int CountryFromLocale(std::string_view locale) {
  // language_TERRITORY[.codeset][@modifier]
  std::string_view lang = locale.substr(0, locale.find('_'));
  size_t us = locale.find('_');
  if (us == std::string_view::npos) return 1;
  std::string_view territory = locale.substr(us + 1, 2);
  // The language matters only here: "fr_CA" gives 2, "en_CA" falls through to 1.
  if (territory == "CA" && lang == "fr") return 2;
  if (territory == "RU") return 7;
  if (territory == "FR") return 33;
  if (territory == "ES") return 34;
  if (territory == "IT") return 39;
  if (territory == "GB") return 44;
  if (territory == "DE") return 49;
  return 1;
}

int SystemCountryCode() {
  os::FileSystem& fs = *Eng().Fs;
  if (std::optional<int> code = CountryFromSetting(fs.GetEnv("COUNTRY"))) return *code;
  for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const std::string value = fs.GetEnv(name);
    // The first variable set decides, even when its locale yields just 1.
    if (!value.empty()) return CountryFromLocale(value);
  }
  return 1;
}

void ApplyCountry(int code) {
  struct Row {
    int code;
    uint8_t format;
    char decimal, thousands;
  };
  static constexpr Row kRows[] = {{2, 7, '.', ','},  {7, 8, '.', ' '},  {33, 4, ',', '.'},
                                  {34, 6, ',', '.'}, {39, 3, ',', '.'}, {44, 2, '.', ','},
                                  {49, 5, ',', '.'}};
  // Stays in force when no row matches, as for code 1.
  Row row{0, 0, '.', ','};
  for (const Row& r : kRows) {
    if (r.code == code) row = r;
  }
  EngineState& e = Eng();
  e.DateFormat = e.CountryFormat = row.format;
  e.DecimalSeparator = row.decimal;
  e.ThousandsSeparator = row.thousands;
}

}  // namespace kelvane
