// Day and month names of the six languages of the date formats, as stored:
// code page 437 for the Western names, code page 866 for the Russian ones.
// Each table holds fixed-width entries padded with blanks.
#include "engine/expr/day_month_names.h"

namespace kelvane {
namespace {

// Maps a date format to a language and cuts one day or month name out of that language's text.
// NamesOfFormat picks the row of this table through the Language constants, and NameAt slices the
// chosen string by entry width. DayName and MonthName pass both on to build their texts. Names
// that fill the width run into the next one, so a single missing blank would shift every later
// entry. The French December is split after its escape because the c and e that follow would be
// read as more hex digits.
constexpr NameTables kTables[] = {
    // English
    {9, "Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ", 9,
     "January  February March    April    May      June     July     August   SeptemberOctober  "
     "November December ",
     437},
    // Italian
    {9, "Domenica Lunedi   Martedi  MercolediGiovedi  Venerdi  Sabato   ", 9,
     "Gennaio  Febbraio Marzo    Aprile   Maggio   Giugno   Luglio   Agosto   SettembreOttobre  "
     "Novembre Dicembre ",
     437},
    // French
    {8, "DimancheLundi   Mardi   MercrediJeudi   VendrediSamedi  ", 9,
     "Janvier  F\x82vrier  Mars     Avril    Mai      Juin     Juillet  Ao\x96t     "
     "SeptembreOctobre  Novembre D\x82"
     "cembre ",
     437},
    // German
    {10, "Sonntag   Montag    Dienstag  Mittwoch  DonnerstagFreitag   Samstag   ", 9,
     "Januar   Februar  M\x84rz     April    Mai      Juni     Juli     August   SeptemberOktober  "
     "November Dezember ",
     437},
    // Spanish
    {9, "Domingo  Lunes    Martes   MiercolesJueves   Viernes  Sabado   ", 10,
     "Enero     Febrero   Marzo     Abril     Mayo      Junio     Julio     Agosto    "
     "SeptiembreOctubre   Noviembre Diciembre ",
     437},
    // Russian
    {11,
     "\x82\xAE\xE1\xAA\xE0\xA5\xE1\xA5\xAD\xEC\xA5\x8F\xAE\xAD\xA5\xA4\xA5\xAB\xEC\xAD\xA8\xAA\x82"
     "\xE2\xAE\xE0\xAD\xA8\xAA    \x91\xE0\xA5\xA4\xA0      \x97\xA5\xE2\xA2\xA5\xE0\xA3    "
     "\x8F\xEF\xE2\xAD\xA8\xE6\xA0    \x91\xE3\xA1\xA1\xAE\xE2\xA0    ",
     8,
     "\x9F\xAD\xA2\xA0\xE0\xEC  \x94\xA5\xA2\xE0\xA0\xAB\xEC \x8C\xA0\xE0\xE2    "
     "\x80\xAF\xE0\xA5\xAB\xEC  \x8C\xA0\xA9     \x88\xEE\xAD\xEC    \x88\xEE\xAB\xEC    "
     "\x80\xA2\xA3\xE3\xE1\xE2  \x91\xA5\xAD\xE2\xEF\xA1\xE0\xEC\x8E\xAA\xE2\xEF\xA1\xE0\xEC "
     "\x8D\xAE\xEF\xA1\xE0\xEC  \x84\xA5\xAA\xA0\xA1\xE0\xEC ",
     866},
};

// Indexes into kTables, so the order here must match the order of its rows; a new language goes in
// at the same position in both.
enum Language { kEnglish = 0, kItalian, kFrench, kGerman, kSpanish, kRussian };

}  // namespace

// The reference is to static storage and stays valid. Formats 0, 1, 2 and anything above 8 fall to
// English.
const NameTables& NamesOfFormat(uint8_t date_format) {
  switch (date_format) {
    case 3:
      return kTables[kItalian];
    case 4:
    case 7:
      return kTables[kFrench];
    case 5:
      return kTables[kGerman];
    case 6:
      return kTables[kSpanish];
    case 8:
      return kTables[kRussian];
    default:
      return kTables[kEnglish];
  }
}

std::string_view NameAt(std::string_view table, size_t width, int index) {
  // The test for index below 1 comes first, since a negative index would wrap when cast to size_t.
  // With width 9, index 4 gives 36 <= 63 and the slice from 27, "Wednesday"; index 8 gives 72 and
  // an empty view.
  if (index < 1 || static_cast<size_t>(index) * width > table.size()) return {};
  return table.substr(static_cast<size_t>(index - 1) * width, width);
}

}  // namespace kelvane
