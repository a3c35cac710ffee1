/*
 * Checks the conversion of text between UTF-8 and the bytes of a code page, and the choice of the
 * code page for a table. FromUtf8 can fail, and then leaves its output alone and names the
 * character, while ToUtf8 returns a text for whatever bytes it gets. The choice is tested first on
 * its two sources, the language driver byte and the text of a CPG file, and then on real files,
 * where TableCodePage weighs one against the other. Code page 0 stands for "none found" in both
 * sources.
 */
#include "engine/base/code_page.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/base/engine_state.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

// "Müller" and "Köln" in UTF-8.
const std::string kMueller = "M\xC3\xBCller";
const std::string kKoeln = "K\xC3\xB6ln";

TEST(CodePageTest, TextRoundTripsThroughEachCodePage) {
  // Some literals are split before a 'd' because a hex escape takes in every hex digit that
  // follows: "\xB3d" would be read as one escape.
  const struct {
    int code_page;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {437, kMueller, "M\x81ller"},
      {437, "\xE2\x96\x91\xC2\xB0", "\xB0\xF8"},  // shade, degree sign
      {850, kKoeln, "K\x94ln"},
      {850, "\xC3\x98", "\x9D"},  // O-stroke, not in 437
      {852,
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "\x9D\xA2"
       "d\xAB"},                                          // Łódź
      {866, "\xD0\x9C\xD0\xB0\xD0\xB9", "\x8C\xA0\xA9"},  // Май
      {1250,
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "\xA3\xF3"
       "d\x9F"},
      {1251, "\xD0\x9C\xD0\xB0\xD0\xB9", "\xCC\xE0\xE9"},
      {1252, kKoeln + " \xE2\x82\xAC", "K\xF6ln \x80"},  // euro sign is 0x80
      {kCodePageLatin1, kKoeln, "K\xF6ln"},
      {kCodePageUtf8, kMueller, kMueller},
      {437, "", ""},
  };
  for (const auto& c : cases) {
    std::string bytes = "unchanged";
    ASSERT_TRUE(FromUtf8(c.utf8, c.code_page, bytes)) << c.code_page << " " << c.utf8;
    EXPECT_EQ(bytes, c.bytes) << c.code_page << " " << c.utf8;
    // Converts the expected bytes, not the ones just made, so that each direction is checked by
    // itself.
    EXPECT_EQ(ToUtf8(c.bytes, c.code_page), c.utf8) << c.code_page;
  }
}

TEST(CodePageTest, EveryByteOf437HasACharacterAndComesBack) {
  // All 256 values, the zero byte too, which std::string holds like any other. They can come back
  // only if no two bytes share a character.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(FromUtf8(ToUtf8(all, kCodePage437), kCodePage437, back));
  EXPECT_EQ(back, all);
}

TEST(CodePageTest, RefusesACharacterTheCodePageCannotHoldAndNamesIt) {
  // The first character that does not fit is named, as its UTF-8 bytes. Where the UTF-8 itself is
  // broken, the lone lead byte is named: in "cut \xC3(" the bracket cannot continue the sequence
  // and is not part of it.
  const struct {
    int code_page;
    std::string utf8;
    std::string bad;
  } cases[] = {
      {437, "Euro \xE2\x82\xAC here", "\xE2\x82\xAC"},
      {437, "ab\xC5\x81\xC3\xB3", "\xC5\x81"},  // L-stroke; o-acute before it fits
      {1252, "\xD0\x96", "\xD0\x96"},           // Cyrillic Zhe
      {866, "K\xC3\xB6ln", "\xC3\xB6"},         // o-umlaut is not in 866
      {kCodePageLatin1, "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {kCodePageUtf8, "broken \xC3", "\xC3"},  // not valid UTF-8
      {437, "cut \xC3(", "\xC3"},
  };
  for (const auto& c : cases) {
    std::string bytes = "unchanged";
    std::string bad;
    EXPECT_FALSE(FromUtf8(c.utf8, c.code_page, bytes, &bad)) << c.code_page << " " << c.utf8;
    // The characters before the bad one must not leave a partial result behind.
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_EQ(bad, c.bad) << c.code_page << " " << c.utf8;
  }
  EXPECT_EQ(UnmappableMessage("\xE2\x82\xAC", 437),
            "The character \"\xE2\x82\xAC\" cannot be stored in code page 437");
}

TEST(CodePageTest, BytesWithoutACharacterShowAsReplacementCharacters) {
  // Only the byte without a character is replaced; its neighbours stay.
  EXPECT_EQ(ToUtf8("a\x81z", 1252), "a\xEF\xBF\xBDz");  // 0x81 is unassigned in 1252
  EXPECT_EQ(ToUtf8("ab\xC3", kCodePageUtf8), "ab\xEF\xBF\xBD")
      << "a character cut by the field end";
  EXPECT_EQ(ToUtf8("\x81", 9999), "\xC3\xBC") << "an unknown code page reads as 437";
}

TEST(CodePageTest, LanguageDriverBytes) {
  const std::pair<uint8_t, int> cases[] = {
      {0x00, 0},
      {0x01, 437},
      {0x02, 850},
      {0x03, 1252},
      {0x1F, 852},
      {0x26, 866},
      {0x64, 852},
      {0x65, 866},
      {0x57, kCodePageLatin1},
      {0x58, 1252},
      {0xC8, 1250},
      {0xC9, 1251},
      {0xF0, kCodePageUtf8},
      {0x13, 0},  // Shift-JIS: not kept
  };
  for (const auto& [byte, code_page] : cases) {
    // The cast prints a number, as a uint8_t would be streamed as a character.
    EXPECT_EQ(CodePageOfLanguageDriver(byte), code_page) << int(byte);
    // 0 is the answer for "no code page" and not a page itself, so it is not looked up.
    if (code_page) {
      EXPECT_TRUE(KnownCodePage(code_page));
    }
  }
}

TEST(CodePageTest, CpgTexts) {
  // Letter case, a line end and prefixes such as "CP" or "OEM" do not matter. The number after
  // "LDID/" is a language driver byte in decimal: 87 is 0x57, Latin-1 as in the test above, while
  // 999 does not fit a byte and gives 0. An ISO 8859 part is added to 28590, so part 15 gives
  // 28605.
  const std::pair<const char*, int> cases[] = {
      {"UTF-8", kCodePageUtf8},
      {"utf8\r\n", kCodePageUtf8},
      {"1252", 1252},
      {"ANSI 1251", 1251},
      {"CP1250", 1250},
      {"ISO-8859-1", kCodePageLatin1},
      {"88591", kCodePageLatin1},
      {"8859-15", 28605},
      {"OEM 866", 866},
      {"IBM437", 437},
      {"Windows-1252", 1252},
      {"LDID/87", kCodePageLatin1},
      {"CP850", 850},
      {"852", 852},
      {"", 0},
      {"SHIFT_JIS", 0},
      {"LDID/999", 0},
      {"12345678", 0},
  };
  for (const auto& [text, code_page] : cases) EXPECT_EQ(CodePageOfCpg(text), code_page) << text;
}

TEST(CodePageTest, EveryKnownCodePageConverts) {
  for (int code_page :
       {437,  737,  775,  850,   852,   855,   857,   860,   861,   862,   863,
        864,  865,  866,  869,   874,   1250,  1251,  1252,  1253,  1254,  1255,
        1256, 1257, 1258, 10000, 28591, 28592, 28595, 28597, 28599, 28605, kCodePageUtf8}) {
    ASSERT_TRUE(KnownCodePage(code_page)) << code_page;
    // Plain ASCII capitals and digits have the same bytes in all the listed pages, so one expected
    // text serves for each.
    std::string bytes;
    EXPECT_TRUE(FromUtf8("DL1ABC", code_page, bytes)) << code_page;
    EXPECT_EQ(bytes, "DL1ABC") << code_page;
  }
  EXPECT_FALSE(KnownCodePage(932));
}

class TableCodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    // The test's name is part of the path, so the tests of this fixture do not share a directory.
    // A directory left by an earlier run is removed before the new one is made.
    dir_ = fs::temp_directory_path() /
           ("kelvane_cpg_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& name, const std::string& text) {
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next call reads it. A second Write to the same name replaces the first text.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(TableCodePageTest, CpgBesideTheTableWinsOverTheLanguageDriver) {
  // The table itself is never created: its path and the driver byte are enough. The CPG file
  // changes between the calls, and each call must see its present text.
  const std::string table = (dir_ / "towns.dbf").string();
  EXPECT_EQ(TableCodePage(table, 0x00), kCodePage437) << "nothing declared";
  EXPECT_EQ(TableCodePage(table, 0x57), kCodePageLatin1);
  Write("towns.cpg", "UTF-8\n");
  EXPECT_EQ(TableCodePage(table, 0x57), kCodePageUtf8);
  Write("towns.cpg", "no such thing");
  EXPECT_EQ(TableCodePage(table, 0x65), 866) << "an unknown CPG text leaves the byte";
}

TEST_F(TableCodePageTest, CpgIsFoundInAnyLetterCase) {
  Write("TOWNS.CPG", "1251");
  // The same CPG file must serve both spellings of the table's name, also where the file system
  // tells upper from lower case.
  EXPECT_EQ(TableCodePage((dir_ / "TOWNS.DBF").string(), 0), 1251);
  EXPECT_EQ(TableCodePage((dir_ / "towns.dbf").string(), 0), 1251);
}

}  // namespace
}  // namespace kelvane
