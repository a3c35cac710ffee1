#include "engine/table/record_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/real48.h"
#include "engine/table/fields.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::Record;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(Real48Test, KnownBitPatterns) {
  struct Case {
    double value;
    Real48 bytes;
  } cases[] = {
      {0.0, {0, 0, 0, 0, 0, 0}},
      {1.0, {0x81, 0, 0, 0, 0, 0}},
      {-1.0, {0x81, 0, 0, 0, 0, 0x80}},
      {0.5, {0x80, 0, 0, 0, 0, 0}},
      {3.0, {0x82, 0, 0, 0, 0, 0x40}},
      {-10.0, {0x84, 0, 0, 0, 0, 0xA0}},
      {1e-45, {0, 0, 0, 0, 0, 0}},                   // below the smallest real
      {1e39, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},  // beyond the largest
      {-INFINITY, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {NAN, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DoubleToReal48(c.value), c.bytes) << c.value;
  }
}

TEST(Real48Test, RoundTripKeepsElevenDigits) {
  for (double v : {12.3, -0.001, 3.14159265358979, 123456789.125, 3e-39, 1.7e38, 1.0 / 3}) {
    double back = Real48ToDouble(DoubleToReal48(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-11) << v;
    // Converting the result again must give the same bytes, or a value that is read and written
    // repeatedly would drift.
    EXPECT_EQ(DoubleToReal48(back), DoubleToReal48(v)) << "stable " << v;
  }
}

// A table with one field of each kind; tests write raw records and look at
// the image, or write the image and look at the record.
class RecordImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    // PRICE has decimals and becomes a 48-bit real in the image; COUNT has none and becomes a
    // 32-bit integer.
    table_.fields = {{"TEXT", 'C', 10}, {"DAY", 'D', 8}, {"PRICE", 'N', 5, 2},
                     {"COUNT", 'N', 3}, {"OK", 'L', 1},  {"NOTE", 'M', 10}};
  }
  void TearDown() override { ResetEngine(); }

  // Opens a table holding `record` and returns its area.
  WorkArea& OpenWith(const std::string& record) {
    table_.records = {record};
    WriteFileBytes(dir_.File("t.dbf"), table_.Bytes());
    EXPECT_TRUE(USE(dir_.File("t.dbf"))) << Eng().ErrText;
    return *CurrentWorkArea();
  }
  static std::string Raw(const std::string& text, const std::string& day, const std::string& price,
                         const std::string& count, const std::string& ok, const std::string& note,
                         bool deleted = false) {
    return Record({text, day, price, count, ok, note}, deleted);
  }
  // Reads look at the slot; writes go through FieldAddress, as callers write
  // the image (a field whose address was taken is written back).
  uint8_t* Field(WorkArea& a, int k) { return a.Image + ImageFieldOffset(a.Dbf, k); }
  uint8_t* Writable(WorkArea&, int k) { return FieldAddress(k); }
  std::string Text(WorkArea& a, int k) {
    uint8_t* p = Field(a, k);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
  }
  // Sets the length byte to the text's length; only what fits the slot is
  // copied (a caller may leave a length byte larger than the field).
  void SetText(WorkArea& a, int k, const std::string& s) {
    uint8_t* p = Writable(a, k);
    size_t room = ImageFieldSize(a.Dbf.Fields[k - 1]) - 1;
    p[0] = static_cast<uint8_t>(s.size());
    std::memcpy(p + 1, s.data(), std::min(room, s.size()));
  }
  int32_t Int(WorkArea& a, int k) {
    uint8_t* p = Field(a, k);
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
  }
  void SetInt(WorkArea& a, int k, int32_t v) {
    uint8_t* p = Writable(a, k);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
  }
  std::string Buf(WorkArea& a) { return std::string(a.Dbf.RecBuf.begin(), a.Dbf.RecBuf.end()); }

  TempDir dir_;
  Dbf3 table_;
};

// A text slot is a length byte plus the characters. The date slot has room for 10 characters,
// enough for a four-digit year, even while the text has a two-digit one. PRICE therefore starts at
// 1 + 11 + 11 = 23.
TEST_F(RecordImageTest, LayoutAndSize) {
  WorkArea& a = OpenWith(Raw("ABC       ", "19980102", "12.30", " 42", "y", "         7"));
  // flag 1, C 11, D 11, N(dec) 6, N 4, L 1, M 4
  EXPECT_EQ(RecordImageSize(a), 1u + 11 + 11 + 6 + 4 + 1 + 4);
  EXPECT_EQ(a.ImageSize, RecordImageSize(a));
  EXPECT_EQ(ImageFieldOffset(a.Dbf, 1), 1u);
  EXPECT_EQ(ImageFieldOffset(a.Dbf, 3), 23u);
  EXPECT_EQ(ImageFieldOffset(a.Dbf, 6), 34u);
}

TEST_F(RecordImageTest, RecordToImage) {
  WorkArea& a = OpenWith(Raw("ABC       ", "19980102", "12.30", " 42", "y", "         7", true));
  EXPECT_EQ(a.Image[0], 1);
  EXPECT_EQ(Text(a, 1), "ABC       ");
  EXPECT_EQ(Text(a, 2), "01/02/98");
  EXPECT_DOUBLE_EQ(LoadReal48(Field(a, 3)), Real48ToDouble(DoubleToReal48(12.3)));
  EXPECT_EQ(Int(a, 4), 42);
  EXPECT_EQ(*Field(a, 5), 1);
  EXPECT_EQ(Int(a, 6), 7);
}

TEST_F(RecordImageTest, UnreadableValuesBecomeZeroOrFalse) {
  struct Case {
    const char* price;
    const char* count;
    const char* ok;
    double want_price;
    int want_count;
    bool want_ok;
  } cases[] = {
      {"     ", "   ", " ", 0, 0, false},     {"abc  ", "1 2", "?", 0, 0, false},
      {" -1.5", "-99", "T", -1.5, -99, true}, {"  1e2", "+ 5", "t", 100, 0, true},
      {"1,5  ", "$1F", "Y", 0, 31, true},     {"***  ", "***", "F", 0, 0, false},
  };
  for (const Case& c : cases) {
    WorkArea& a = OpenWith(Raw("          ", "        ", c.price, c.count, c.ok, "          "));
    EXPECT_DOUBLE_EQ(LoadReal48(Field(a, 3)), c.want_price) << c.price;
    EXPECT_EQ(Int(a, 4), c.want_count) << c.count;
    EXPECT_EQ(*Field(a, 5), c.want_ok ? 1 : 0) << c.ok;
    EXPECT_EQ(Int(a, 6), 0);
  }
}

TEST_F(RecordImageTest, DateTextsPerFormat) {
  struct Case {
    int format;
    bool century;
    const char* stored;
    const char* text;
  } cases[] = {
      {0, false, "19980102", "01/02/98"},  {1, false, "19980102", "98.01.02"},
      {2, false, "19980102", "02/01/98"},  {3, false, "19980102", "02-01-98"},
      {5, false, "19980102", "02.01.98"},  {8, false, "19980102", "02.01.98"},
      {0, true, "19980102", "01/02/1998"}, {1, true, "20240517", "2024.05.17"},
      {0, false, "        ", "  /  /  "},  {1, false, "        ", "  .  .  "},
      {3, true, "        ", "  -  -    "}, {6, false, "        ", "  .  .  "},
  };
  for (const Case& c : cases) {
    Eng().DateFormat = static_cast<uint8_t>(c.format);
    Eng().CenturyOn = c.century;
    WorkArea& a = OpenWith(Raw("          ", c.stored, "     ", "   ", " ", "          "));
    EXPECT_EQ(Text(a, 2), c.text) << c.format << " " << c.stored;
  }
}

// The record starts out deleted, so the zero flag must come back as a blank in byte 0. DAY is the
// one field not written, and it keeps its bytes.
TEST_F(RecordImageTest, ImageToRecord) {
  WorkArea& a = OpenWith(Raw("ABC       ", "19980102", "12.30", " 42", "y", "         7", true));
  a.Image[0] = 0;
  SetText(a, 1, "ABCDEFGHIJKL");
  StoreReal48(Writable(a, 3), 1.5);
  SetInt(a, 4, -7);
  *Writable(a, 5) = 1;
  SetInt(a, 6, 0);
  ImageToRecord(a);
  // No memo is written as blanks, as dBASE does (peers refuse "0").
  EXPECT_EQ(Buf(a), Raw("ABCDEFGHIJ", "19980102", " 1.50", " -7", "T", "          "));

  // The slot still holds "CDEFGHIJ" behind the new text, so the padding must go by the length
  // byte.
  SetText(a, 1, "AB");
  ImageToRecord(a);
  EXPECT_EQ(Buf(a).substr(1, 10), "AB        ");
}

TEST_F(RecordImageTest, NumbersTooWideBecomeStars) {
  struct Case {
    double price;
    int32_t count;
    const char* want_price;
    const char* want_count;
  } cases[] = {
      {12.3, 42, "12.30", " 42"},    {123.456, -100, "*****", "***"}, {-9.99, -99, "-9.99", "-99"},
      {99.996, 999, "*****", "999"}, {99.994, 0, "99.99", "  0"},     {-0.001, 0, " 0.00", "  0"},
      {0.125, 1000, " 0.13", "***"}, {-0.125, 7, "-0.13", "  7"},     {0.0, 0, " 0.00", "  0"},
      {5.0, 5, " 5.00", "  5"},
  };
  WorkArea& a = OpenWith(Raw("          ", "        ", "     ", "   ", " ", "          "));
  for (const Case& c : cases) {
    StoreReal48(Writable(a, 3), c.price);
    SetInt(a, 4, c.count);
    ImageToRecord(a);
    EXPECT_EQ(Buf(a).substr(19, 5), c.want_price) << c.price;
    EXPECT_EQ(Buf(a).substr(24, 3), c.want_count) << c.count;
  }
}

TEST_F(RecordImageTest, DateTextsWrittenBack) {
  struct Case {
    int format;
    bool century;
    int base;
    const char* text;
    const char* stored;
  } cases[] = {
      {0, false, 2000, "01/02/98", "20980102"},  {0, false, 1900, "01/02/98", "19980102"},
      {1, false, 1900, "98.01.02", "19980102"},  {5, false, 1900, "02.01.98", "19980102"},
      {0, true, 1900, "01/02/2024", "20240102"}, {1, true, 1900, "2024.05.17", "20240517"},
      {0, false, 1900, "  .  .  ", "        "},  {3, false, 1900, "  .  .    ", "        "},
      {5, false, 1900, "", "        "},          {2, false, 1900, "1/2/98", "        "},
  };
  WorkArea& a = OpenWith(Raw("          ", "19990909", "     ", "   ", " ", "          "));
  for (const Case& c : cases) {
    Eng().DateFormat = static_cast<uint8_t>(c.format);
    Eng().CenturyOn = c.century;
    Eng().CenturyBase = c.base;
    std::memcpy(a.Dbf.RecBuf.data() + 11, "19990909", 8);  // a date other than the typed one
    SetText(a, 2, c.text);
    ImageToRecord(a);
    EXPECT_EQ(Buf(a).substr(11, 8), c.stored) << c.format << " " << c.text;
  }
}

// Writing back a record whose date or number the caller did not change must
// not change it: a two-digit year would take today's century, and a number
// beyond 32 bits would read as 0.
TEST_F(RecordImageTest, UnchangedValuesKeepTheirStoredBytes) {
  Eng().DateFormat = 0;
  Eng().CenturyOn = false;
  Eng().CenturyBase = 2000;
  WorkArea& a = OpenWith(Raw("          ", "19980102", "12.30", " 42", "T", "          "));
  const std::string raw = Buf(a);
  // No field address was taken, so no field may be converted back; "98" with base 2000 would
  // otherwise be stored as 2098.
  ImageToRecord(a);
  EXPECT_EQ(Buf(a), raw);

  SetText(a, 2, "01/03/98");  // a changed date still takes the century of the base
  ImageToRecord(a);
  EXPECT_EQ(Buf(a).substr(11, 8), "20980103");
}

TEST_F(RecordImageTest, BlanksAndZeroBothMeanNoMemo) {
  for (const char* stored : {"          ", "         0", "0         ", "   0      "}) {
    WorkArea& a = OpenWith(Raw("ABC       ", "19980102", "12.30", " 42", "y", stored));
    EXPECT_EQ(Int(a, 6), 0) << "[" << stored << "]";
    ImageToRecord(a);
    EXPECT_EQ(Buf(a).substr(28, 10), stored) << "an unchanged field keeps its bytes";
    SetInt(a, 6, 12);
    ImageToRecord(a);
    EXPECT_EQ(Buf(a).substr(28, 10), "        12");
    CloseArea();
  }
  EXPECT_EQ(MemoFieldText(0, 10), "          ");
  EXPECT_EQ(MemoFieldText(7, 10), "         7");
}

TEST_F(RecordImageTest, ClearRecordFillsBlankValues) {
  Eng().DateFormat = 5;
  WorkArea& a = OpenWith(Raw("ABC       ", "19980102", "12.30", " 42", "y", "         7", true));
  const std::string raw = Buf(a);
  // Only the image is cleared, including the deletion flag. The blank date still carries the
  // separators of the current DateFormat, here dots.
  ASSERT_TRUE(ClearRecord());
  EXPECT_EQ(a.Image[0], 0);
  EXPECT_EQ(Text(a, 1), std::string(10, ' '));
  EXPECT_EQ(Text(a, 2), "  .  .  ");
  EXPECT_EQ(LoadReal48(Field(a, 3)), 0);
  EXPECT_EQ(Int(a, 4), 0);
  EXPECT_EQ(*Field(a, 5), 0);
  EXPECT_EQ(Int(a, 6), 0);
  EXPECT_EQ(Buf(a), raw) << "the record buffer is not touched";

  CloseArea();
  EXPECT_FALSE(ClearRecord());
  EXPECT_EQ(Eng().ErrCode, 215);
  EXPECT_EQ(Eng().ErrText, "No database in use [ClearRecord]  WorkArea = 1");
}

}  // namespace
}  // namespace kelvane
