/*
 * Holds the engine's conversions between text and numbers to tables of inputs with exact results,
 * along with its small string, byte and file helpers. ParseNumber, TextToNumber, TextToInteger and
 * NumberToText use '.' as the decimal point, while CleanNumberText and the LocalText functions
 * follow the separator in Eng(). That state is global, so SetUp puts it back to known values
 * before each test, and tables that mix separators set theirs again for each row. Many of these
 * functions answer 0 for text they refuse, so the rows also settle which texts count as numbers.
 */
#include "engine/base/conversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/real48.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

class ConversionsTest : public ::testing::Test {
 protected:
  // The separators and the country are set after ResetEngine, so the reset cannot undo them.
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    Eng().DecimalSeparator = '.';
    Eng().ThousandsSeparator = ',';
    Eng().CountryFormat = 0;
  }
};

TEST_F(ConversionsTest, TrimPadAndRepeat) {
  EXPECT_EQ(RTrim("   "), "");
  EXPECT_EQ(RTrim(" a b  "), " a b");
  EXPECT_EQ(RTrim("a\t"), "a\t");  // only code 32 is a blank
  EXPECT_EQ(LTrim(""), "");
  EXPECT_EQ(LTrim("  a b "), "a b ");
  // Padding only lengthens. A width below the text's length, even a negative one, returns the text
  // whole.
  EXPECT_EQ(PadRight("abcde", 3), "abcde");
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("ab", -1), "ab");
  EXPECT_EQ(CharString('x', 0), "");
  EXPECT_EQ(CharString('x', -3), "");
  EXPECT_EQ(CharString('x', 3), "xxx");
  // 255 is the longest result: 300 is cut to it, and a count of zero or less gives an empty
  // string.
  EXPECT_EQ(CharString('x', 255).size(), 255u);
  EXPECT_EQ(CharString('x', 300), std::string(255, 'x'));
  EXPECT_EQ(ZeroPadded(7, 3), "007");
  EXPECT_EQ(ZeroPadded(12345, 3), "12345");
  EXPECT_EQ(IntText(-42, 6), "   -42");
  EXPECT_EQ(IntText(123456, 3), "123456");
}

TEST_F(ConversionsTest, CountOccurrencesDoesNotOverlap) {
  // The search goes on behind a match, so "AA" is found in "AAAA" at 0 and 2, and in "AAA" once
  // with one letter left over. An empty pattern counts as 0.
  struct Case {
    const char *pattern, *text;
    int want;
  } cases[] = {
      {"AA", "AAAA", 2}, {"A", "AAAA", 4},      {"AA", "AAA", 1}, {"", "AAA", 0},
      {"A", "", 0},      {"ab", "xabyabab", 3}, {"abc", "ab", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CountOccurrences(c.pattern, c.text), c.want) << c.pattern << " in " << c.text;
  // The count wraps and does not stop at 255: 256 matches give 256 - 256 = 0. A result of 0
  // therefore does not prove that the pattern is absent.
  EXPECT_EQ(CountOccurrences("a", std::string(256, 'a')), 0);  // kept in a byte
  EXPECT_EQ(CountOccurrences("a", std::string(257, 'a')), 1);
}

TEST_F(ConversionsTest, UpperCasing) {
  // '{' is the code right after 'z', so it would catch a letter range that is one too wide.
  EXPECT_EQ(UpperAscii("abz{\x84}"), "ABZ{\x84}");
  // Every pair of the code page 437 table, and bytes that stay.
  EXPECT_EQ(UpperOem("az\x84\x94\x81\xA4\x82\x86\x87\x91"), "AZ\x8E\x99\x9A\xA5\x90\x8F\x80\x92");
  EXPECT_EQ(UpperOem("\x8E\x83\xE1"), "\x8E\x83\xE1");
  // The literal is split because a hex escape takes in every hex digit that follows, and the 'e'
  // would become part of \xE1.
  EXPECT_EQ(UpperOem("stra\xE1"
                     "e",
                     4),
            "STRA");
  // Country 5 turns byte E1 into two letters, so the result can be longer than the input.
  Eng().CountryFormat = 5;
  EXPECT_EQ(UpperOem("stra\xE1"
                     "e"),
            "STRASSE");
  // The limit counts the bytes written, not those read: two E1 bytes would give "SSSS", and the
  // cut at 3 falls inside the second pair.
  EXPECT_EQ(UpperOem("\xE1\xE1", 3), "SSS");
  Eng().DateFormat = 5;
  Eng().CountryFormat = 0;  // only the country-derived value counts
  EXPECT_EQ(UpperOem("\xE1"), "\xE1");
}

TEST_F(ConversionsTest, TextToNumberAcceptsOnlyAWholeNumber) {
  // Blanks may lead but not follow, and none may stand after the sign. A result too large for a
  // double is refused, while one too small reads as 0. An exponent of 4999 is refused even with a
  // zero in front, where 4998 still passes.
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"12", true, 12},       {"12.5", true, 12.5}, {".5", true, 0.5},
      {"5.", true, 5},        {"-3E2", true, -300}, {"1e3", true, 1000},
      {"  +7", true, 7},      {"1E-2", true, 0.01}, {"0", true, 0},
      {"-0.25", true, -0.25}, {"1E+2", true, 100},  {"1e-400", true, 0},  // underflow reads as 0
      {"12 ", false, 0},      {"12abc", false, 0},  {"1E", false, 0},
      {"1,5", false, 0},      {"", false, 0},       {"   ", false, 0},
      {".", false, 0},        {"-", false, 0},      {"+.", false, 0},
      {"1e400", false, 0},    {"1E4999", false, 0}, {"0E4999", false, 0},
      {"0E4998", true, 0},    {"1.2.3", false, 0},  {"$10", false, 0},
      {"1e+", false, 0},      {"- 1", false, 0},    {"1 2", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that ParseNumber writes 0 on refusal. TextToNumber returns the same 0
    // for "0" and for bad text, so only ParseNumber can tell them apart.
    double v = -1;
    EXPECT_EQ(ParseNumber(c.text, &v), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(v, c.value) << "'" << c.text << "'";
    EXPECT_EQ(TextToNumber(c.text), c.value) << "'" << c.text << "'";
  }
}

// The window's toolkit takes the locale from the environment: a comma
// locale changes neither how numbers read nor how they are written.
TEST_F(ConversionsTest, NumbersDoNotFollowTheCLocale) {
  testing::CommaLocale comma;
  // Without a comma locale in force the checks below would pass and prove nothing, so the test
  // fails here.
  ASSERT_TRUE(comma.active()) << "no comma locale could be had";
  EXPECT_EQ(TextToNumber("1.5"), 1.5);
  EXPECT_EQ(TextToNumber("1,5"), 0);
  EXPECT_EQ(NumberToText(1.5, 0, 1), "1.5");
  EXPECT_EQ(NumberToText(-1234.5678, 12, 3), "   -1234.568");
}

TEST_F(ConversionsTest, TextToInteger) {
  // A '$' after the optional sign starts hex digits in either letter case. The range is checked
  // after the sign is applied: -2147483648 fits while 2147483648 gives 0, and "$80000000" gives 0
  // too instead of wrapping to the negative end.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -42", -42},
      {"+7", 7},
      {"$1F", 31},
      {"$ff", 255},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", 0},
      {"$80000000", 0},
      {"12 ", 0},
      {"1.5", 0},
      {"", 0},
      {"$", 0},
      {"-", 0},
      {"x1", 0},
      {"$1G", 0},
      {"99999999999999999999", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToInteger(c.text), c.value) << "'" << c.text << "'";
}

TEST_F(ConversionsTest, NumberToTextRoundsHalvesAwayFromZero) {
  // Rounding works on the value written with 18 significant digits, not on the short literal.
  // 2.125 is exact in binary and goes up to 2.13, while 1.005 is stored just below the half and
  // gives 1.00. The width is a minimum, filled with blanks on the left.
  struct Case {
    double x;
    int width, decimals;
    const char* want;
  } cases[] = {
      {2.5, 5, 0, "    3"},
      {-2.125, 0, 2, "-2.13"},
      {3.14159, 10, 0, "         3"},
      {-2.5, 0, 0, "-3"},
      {0.5, 0, 0, "1"},
      {0.05, 0, 1, "0.1"},
      {9.995, 0, 2, "9.99"},  // 9.99499999... at 18 digits: stays below the half
      {9.9951, 0, 2, "10.00"},
      {999.5, 0, 0, "1000"},
      {123.456, 8, 2, "  123.46"},
      {0, 5, 2, " 0.00"},
      {-0.001, 0, 2, "0.00"},                // a rounded zero has no sign
      {1234567.0, 3, 0, "1234567"},          // longer than the width: given whole
      {12, 0, 25, "12.000000000000000000"},  // decimals cut to 18
      {1e20, 0, 0, "100000000000000000000"},
      {1152921504606846976.0, 0, 0, "1152921504606846980"},  // 2^60 on 18 digits
      {0.125, 0, 2, "0.13"},
      {1.005, 0, 2, "1.00"},
      {-7, 4, 0, "  -7"},
      {1e-10, 0, 3, "0.000"},
      {0.0005, 0, 3, "0.001"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NumberToText(c.x, c.width, c.decimals), c.want)
        << c.x << "," << c.width << "," << c.decimals;
}

TEST_F(ConversionsTest, NumberToTextSpecialValuesAndScientificNotation) {
  EXPECT_EQ(NumberToText(std::nan(""), 5, 2), "  NAN");
  EXPECT_EQ(NumberToText(INFINITY, 0, 0), "INF");
  EXPECT_EQ(NumberToText(-INFINITY, 6, 0), "  -INF");
  // 1e40 comes out in scientific notation although two decimals were asked for. The digits are not
  // pinned down, only that an 'E' is there and that the text reads back to the value.
  std::string big = NumberToText(1e40, 0, 2);
  EXPECT_NE(big.find('E'), std::string::npos) << big;
  EXPECT_DOUBLE_EQ(TextToNumber(big), 1e40) << big;
  // A negative count of decimals asks for scientific notation at any size.
  std::string neg = NumberToText(-2.5e-7, 0, -1);
  EXPECT_NE(neg.find('E'), std::string::npos) << neg;
  EXPECT_EQ(neg[0], '-');
  EXPECT_DOUBLE_EQ(TextToNumber(neg), -2.5e-7) << neg;
  EXPECT_EQ(NumberToText(1, 300, 0).size(), 255u);
}

TEST_F(ConversionsTest, NumberToTextIntoABuffer) {
  char buf[4];
  // The full text "  12.5" has six characters and the buffer takes four. The return value is the
  // count written, not the count needed, so the lost ".5" does not show in it.
  EXPECT_EQ(NumberToText(12.5, 6, 1, buf, sizeof buf), 4u);
  // The length is passed along because the text fills the buffer and leaves no room for a closing
  // zero.
  EXPECT_EQ(std::string(buf, 4), "  12");
  char wide[16];
  size_t n = NumberToText(-1.5, 0, 1, wide, sizeof wide);
  EXPECT_EQ(std::string(wide, n), "-1.5");
}

TEST_F(ConversionsTest, NumberTextRoundTripsThroughTheNumberConversion) {
  // What the engine writes into a numeric field it must read back to the
  // value rounded at the decimals shown.
  const double values[] = {0.1, 1.25, -3.75, 12345.678, 1e15, -0.0625, 99999.995};
  for (double v : values) {
    for (int dec = 0; dec <= 6; ++dec) {
      std::string t = NumberToText(v, 20, dec);
      double back = TextToNumber(LTrim(t));
      // Rounding may move a value by half a unit of the last decimal: 1.25 at one decimal becomes
      // 1.3, which is 0.05 off. The factor 1 + 1e-9 leaves room for binary error at such ties.
      EXPECT_NEAR(back, v, 0.5 * std::pow(10.0, -dec) * (1 + 1e-9)) << t;
    }
  }
}

TEST_F(ConversionsTest, CleanNumberText) {
  // ThousandsSeparator stays ',' in all rows, yet "1.234,5" loses its dot when ',' is the decimal
  // separator. A sign with no number behind it is dropped, and a bare leading point gets a 0. The
  // result need not be a number: "1.2.3" comes out whole.
  struct Case {
    char dec;
    const char *in, *out;
  } cases[] = {
      {'.', "$1,234.50", "1234.50"},
      {'.', "- .5", "-0.5"},
      {',', "1.234,5", "1234.5"},
      {'.', "", ""},
      {'.', "  +12", "12"},
      {'.', "--+3", "-3"},
      {'.', "-", ""},
      {'.', " - ", ""},
      {'.', ".5", "0.5"},
      {'.', "12.", "12"},
      {'.', "12 34", "12"},
      {'.', "12abc", "12"},
      {'.', "1-2", "1"},
      {'.', "abc", ""},
      {',', ",5", "0.5"},
      {',', "-,5", "-0.5"},
      {',', "1,2,3", "1.2"},
      {'.', "$ 5", "5"},
      {'.', "1.2.3", "1.2.3"},
  };
  for (const Case& c : cases) {
    Eng().DecimalSeparator = c.dec;
    EXPECT_EQ(CleanNumberText(c.in), c.out) << "'" << c.in << "' with " << c.dec;
  }
  Eng().DecimalSeparator = '.';
  EXPECT_EQ(CleanNumberText("123456", 3), "123");
}

TEST_F(ConversionsTest, LocalTextsToNumbers) {
  // The fraction is cut toward zero, not rounded: 12.9 gives 12 and -1234.5 gives -1234.
  EXPECT_EQ(LocalTextToLong("12.9"), 12);
  EXPECT_EQ(LocalTextToLong("$-1,234.5"), -1234);
  EXPECT_EQ(LocalTextToLong(""), 0);
  EXPECT_EQ(LocalTextToLong("abc"), 0);
  // The expected value takes the same trip through a 6-byte real. That format has fewer mantissa
  // bits than a double, so 0.1 changes on the way.
  EXPECT_EQ(LocalTextToReal("$1,234.50"), Real48ToDouble(DoubleToReal48(1234.5)));
  EXPECT_EQ(LocalTextToReal("0.1"), Real48ToDouble(DoubleToReal48(0.1)));
  EXPECT_NE(LocalTextToReal("0.1"), 0.1);  // kept as a 6-byte real
  EXPECT_EQ(LocalTextToReal(""), 0);
  EXPECT_EQ(LocalTextToReal("1.2.3"), 0);
  Eng().DecimalSeparator = ',';
  EXPECT_EQ(LocalTextToLong("12,5"), 12);
  EXPECT_EQ(LocalTextToReal("-1.000,25"), Real48ToDouble(DoubleToReal48(-1000.25)));
}

TEST_F(ConversionsTest, LocalTextToShortClamps) {
  // Values outside 16 bits stop at the nearer end. "1-2" gives 0 here although CleanNumberText
  // keeps the "1" of it, so the two do not read alike.
  struct Case {
    char dec;
    const char* in;
    int16_t want;
  } cases[] = {
      {'.', "", 0},
      {'.', "  + 12", 12},
      {'.', "1,234", 1234},
      {'.', "$42", 42},
      {'.', "12.7", 12},
      {'.', "40000", 32767},
      {'.', "-40000", -32768},
      {'.', "32767", 32767},
      {'.', "-32768", -32768},
      {'.', "12 34", 12},
      {'.', "1-2", 0},
      {'.', "abc", 0},
      {',', "1.234", 1234},
      {',', "12,7", 12},
      // beyond 32 bits a number still clamps by its sign
      {'.', "99999999999", 32767},
      {'.', "-99999999999", -32768},
  };
  for (const Case& c : cases) {
    Eng().DecimalSeparator = c.dec;
    EXPECT_EQ(LocalTextToShort(c.in), c.want) << "'" << c.in << "'";
  }
}

TEST_F(ConversionsTest, CompareBytesAndRotate) {
  // The result is the difference of the first two bytes that differ, so callers may use its sign
  // but must not expect -1 or 1.
  EXPECT_EQ(CompareBytes("abc", "abd", 3), 'c' - 'd');
  EXPECT_EQ(CompareBytes("abc", "abd", 2), 0);
  EXPECT_EQ(CompareBytes("x", "y", 0), 0);
  EXPECT_EQ(CompareBytes("\xF0", "\x10", 1), 0xF0 - 0x10);  // unsigned bytes
  // Rotate swaps the first k bytes with the n bytes behind them: with 2 and 4, "ab" and "cdef"
  // become "cdefab". Bytes past k + n stay, and a zero for either leaves the text as it was.
  struct Case {
    const char* in;
    size_t k, n;
    const char* out;
  } cases[] = {
      {"abcdef", 2, 4, "cdefab"}, {"abcdef", 1, 2, "bcadef"}, {"abcdef", 0, 3, "abcdef"},
      {"abcdef", 3, 0, "abcdef"}, {"abcdef", 3, 3, "defabc"},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    Rotate(s.data(), c.k, c.n);
    EXPECT_EQ(s, c.out) << c.in << " " << c.k << " " << c.n;
  }
}

TEST_F(ConversionsTest, FileExistsFindsFilesButNotDirectories) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir.File("Vestra.DBF"), "x");
  EXPECT_TRUE(FileExists(dir.File("Vestra.DBF")));
  EXPECT_TRUE(FileExists(dir.File("vestra.dbf")));  // letter case ignored
  EXPECT_FALSE(FileExists(dir.File("other.dbf")));
  // The directory exists at this point, so the answer is about its kind and not about a wrong
  // path.
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace kelvane
