// Tables written here are read by python3-dbf, and tables python3-dbf
// writes are read here, field by field.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/real48.h"
#include "engine/table/dbf_file.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/work_areas.h"
#include "tests/support/peer_readers.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::PythonDbfAvailable;
using testing::RunPython;
using testing::TempDir;

class InteropTest : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, while TearDown still runs.
  void SetUp() override {
    if (!PythonDbfAvailable()) GTEST_SKIP() << "/usr/bin/python3 cannot import dbf";
    ResetEngine();
    ShowErrorsOff();
  }
  void TearDown() override { ResetEngine(); }

  // The address is worked out afresh on each call from the current work area, so a table must be
  // open. Fields count from 1: in the first test "name" is 1 and "price" is 5.
  uint8_t* Field(int k) {
    WorkArea& a = *CurrentWorkArea();
    return a.Image + ImageFieldOffset(a.Dbf, k);
  }
  // Text in the image is a length byte followed by the characters: "Alice" is stored as 5 and five
  // letters. Nothing pads it or checks the field's width, so callers keep within that width.
  void SetText(int k, const std::string& s) {
    Field(k)[0] = static_cast<uint8_t>(s.size());
    std::memcpy(Field(k) + 1, s.data(), s.size());
  }
  std::string Text(int k) {
    return std::string(reinterpret_cast<char*>(Field(k) + 1), Field(k)[0]);
  }
  // Integers lie in the image low byte first; -7 becomes F9 FF FF FF. The cast to unsigned keeps
  // the shifts independent of the sign.
  void SetInt(int k, int32_t v) {
    for (int i = 0; i < 4; ++i) Field(k)[i] = uint8_t(uint32_t(v) >> (8 * i));
  }
  int32_t Int(int k) {
    uint8_t* p = Field(k);
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                   uint32_t(p[3]) << 24);
  }
  // Appends the image as a new record the way the engine stores one: the
  // record bytes after the last record, the count and end mark at close.
  void AppendImage() {
    WorkArea& a = *CurrentWorkArea();
    ImageToRecord(a);
    // The offset is taken before the count goes up, so the first record lands right at HeaderLen
    // and the second one RecLen further on.
    uint64_t at = a.Dbf.HeaderLen + uint64_t(a.Dbf.RecordCount) * a.Dbf.RecLen;
    // A failed assertion leaves this helper before the count is raised, so RecordCount does not
    // cover a record that was not written.
    ASSERT_EQ(Eng().Fs->WriteAt(a.Dbf.FileHandle, at, a.Dbf.RecBuf.data(), a.Dbf.RecLen), 0);
    ++a.Dbf.RecordCount;
    a.Dbf.FileState = kFileAppended;
  }

  TempDir dir_;
};

TEST_F(InteropTest, PythonReadsWhatKelvaneWrote) {
  // Width and decimals also decide the image form used below: N(5,0) is filled as a 32-bit
  // integer, N(7,2) as a Real48.
  std::vector<FieldEntry> defs = {{"name", 'C', 20, 0},
                                  {"born", 'D', 8, 0},
                                  {"ok", 'L', 1, 0},
                                  {"qso", 'N', 5, 0},
                                  {"price", 'N', 7, 2}};
  ASSERT_TRUE(CreateDbf(dir_.File("kv"), defs)) << Eng().ErrText;
  ASSERT_TRUE(USE(dir_.File("kv") + " EXCLUSIVE")) << Eng().ErrText;
  // With format 0 and the century on, "01/02/1998" means month, day, year; Python must see 2
  // January.
  Eng().DateFormat = 0;
  Eng().CenturyOn = true;
  SetText(1, "Alice");
  SetText(2, "01/02/1998");
  Field(3)[0] = 1;
  SetInt(4, 42);
  StoreReal48(Field(5), 12.5);
  AppendImage();
  // Without blanking the image, Alice's date and logical value would go into Bob's record; he is
  // expected to have None and False there.
  ClearRecord();
  SetText(1, "Bob");
  SetInt(4, -7);
  StoreReal48(Field(5), -0.25);
  AppendImage();
  // Python reads the file from disk, so the close that writes the count and end mark has to come
  // first.
  ASSERT_TRUE(CloseArea()) << Eng().ErrText;

  std::string out;
  ASSERT_TRUE(RunPython(dir_.path(),
                        "import dbf\n"
                        "t = dbf.Table('kv.dbf')\n"
                        "t.open(mode=dbf.READ_ONLY)\n"
                        "print(len(t), t.field_names)\n"
                        "for r in t:\n"
                        "    print('|'.join(repr(r[f]) for f in t.field_names))\n"
                        "t.close()\n",
                        &out))
      << out;
  EXPECT_EQ(out,
            "2 ['name', 'born', 'ok', 'qso', 'price']\n"
            "'Alice               '|datetime.date(1998, 1, 2)|True|42|12.5\n"
            "'Bob                 '|None|False|-7|-0.25\n");
}

TEST_F(InteropTest, KelvaneReadsWhatPythonWrote) {
  std::string out;
  ASSERT_TRUE(
      RunPython(dir_.path(),
                "import dbf, datetime\n"
                "t = dbf.Table('py.dbf', 'call C(10); born D; ok L; qso N(5,0); price N(7,2)',"
                " dbf_type='db3')\n"
                "t.open(mode=dbf.READ_WRITE)\n"
                "t.append(('DL1ABC', datetime.date(2024, 5, 17), True, 12345, 99.99))\n"
                "t.append(('F5XYZ', None, False, -42, -1.5))\n"
                "t.append(('G4AAA', datetime.date(1999, 12, 31), True, 0, 0))\n"
                "dbf.delete(t[1])\n"
                "t.close()\n",
                &out))
      << out;
  // Format 2 puts the day first, and with the century setting left at its reset state the year has
  // two digits: 2024-05-17 reads as 17/05/24.
  Eng().DateFormat = 2;
  ASSERT_TRUE(USE(dir_.File("py.dbf"))) << Eng().ErrText;
  EXPECT_EQ(RecCount(), 3);
  EXPECT_EQ(Text(1), "DL1ABC    ");
  EXPECT_EQ(Text(2), "17/05/24");
  EXPECT_EQ(Field(3)[0], 1);
  EXPECT_EQ(Int(4), 12345);
  // 99.99 has no exact binary form, hence the tolerance; -1.5 below is exact.
  EXPECT_NEAR(LoadReal48(Field(5)), 99.99, 1e-9);
  ASSERT_TRUE(SKIP(1));
  EXPECT_EQ(CurrentWorkArea()->Image[0], 1) << "deleted by python";
  EXPECT_EQ(Text(1), "F5XYZ     ");
  // Python's None arrives as a blank date that keeps its separators.
  EXPECT_EQ(Text(2), "  /  /  ");
  EXPECT_EQ(Field(3)[0], 0);
  EXPECT_EQ(Int(4), -42);
  EXPECT_DOUBLE_EQ(LoadReal48(Field(5)), -1.5);
  // From here SKIP passes the record Python deleted, so one step from record 1 lands on record 3.
  Eng().HideDeleted = true;
  ASSERT_TRUE(GoTop());
  ASSERT_TRUE(SKIP(1));
  EXPECT_EQ(Text(1), "G4AAA     ");
  EXPECT_EQ(Text(2), "31/12/99");
  ASSERT_TRUE(SKIP(1));
  EXPECT_TRUE(dEOF());
}

}  // namespace
}  // namespace kelvane
