/*
 * Checks the conversion between Unicode text and code page 437 bytes: chosen pairs in both
 * directions, then each byte from 1 to 255, then texts that must be refused.
 */
#include "app/cp437.h"

#include <gtest/gtest.h>

namespace kelvane::app {
namespace {

struct Case {
  const char* utf8;
  std::string bytes;
};

TEST(Cp437, RoundTripsCharactersOfTheCodePage) {
  const Case cases[] = {
      {"DL1ABC", "DL1ABC"},
      {"M\xC3\xBC"
       "ller",
       "M\x81ller"},  // u-umlaut is 0x81
      {"\xC3\x87"
       "a",
       "\x80"
       "a"},                                     // C-cedilla is 0x80
      {"\xC3\x9F", "\xE1"},                      // sharp s is 0xE1
      {"\xE2\x96\x91\xE2\x95\x94", "\xB0\xC9"},  // shade and box corner
      {"\xC2\xB0"
       "C",
       "\xF8"
       "C"},  // degree sign
      {"", ""},
  };
  for (const Case& c : cases) {
    QString text = QString::fromUtf8(c.utf8);
    std::string bytes;
    ASSERT_TRUE(ToCp437(text, bytes)) << c.utf8;
    EXPECT_EQ(bytes, c.bytes) << c.utf8;
    EXPECT_EQ(FromCp437(c.bytes), text) << c.utf8;
  }
}

TEST(Cp437, EveryByteHasACharacterAndComesBack) {
  std::string all;
  // Starts at 1, leaving the zero byte out, which makes 255 bytes. The size check below then shows
  // that each gives one UTF-16 unit.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  QString text = FromCp437(all);
  EXPECT_EQ(text.size(), 255);
  std::string back;
  ASSERT_TRUE(ToCp437(text, back));
  // Equality also shows that no two of these bytes share a character, or one of them would come
  // back changed.
  EXPECT_EQ(back, all);
}

TEST(Cp437, RefusesCharactersOutsideTheCodePageAndNamesTheFirst) {
  const struct {
    const char* utf8;
    char16_t bad;
  } cases[] = {
      {"Euro \xE2\x82\xAC here", u'\u20AC'},
      {"ab\xC5\x81\xC3\xB3"
       "d",
       u'\u0141'},              // Polish L-stroke; o-acute before it fits
      {"\xD0\x96", u'\u0416'},  // Cyrillic Zhe
  };
  for (const auto& c : cases) {
    // Filled beforehand to show that a refused conversion leaves the output alone, without a
    // partial result such as "Euro ".
    std::string bytes = "unchanged";
    QChar bad;
    EXPECT_FALSE(ToCp437(QString::fromUtf8(c.utf8), bytes, &bad)) << c.utf8;
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_EQ(bad.unicode(), c.bad) << c.utf8;
    EXPECT_FALSE(FitsCp437(QString::fromUtf8(c.utf8)));
  }
  EXPECT_TRUE(FitsCp437(QString::fromUtf8("\xC3\xB3")));  // o-acute is 0xA2
}

}  // namespace
}  // namespace kelvane::app
