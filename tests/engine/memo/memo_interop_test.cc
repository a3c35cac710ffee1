// Memo fields exchanged with python3-dbf (Debian's package) in both
// directions: tables with memos written here are read there, and memos
// written there are read here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/memo/memo_reader.h"
#include "engine/memo/memo_stream.h"
#include "engine/table/dbf_file.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "tests/engine/memo/memo_fixture.h"
#include "tests/support/peer_readers.h"

namespace kelvane::testing {
namespace {

using Lines = std::vector<std::string>;

class MemoInteropTest : public MemoTest {
 protected:
  void SetUp() override {
    if (!PythonDbfAvailable()) GTEST_SKIP() << "/usr/bin/python3 cannot import dbf";
    MemoTest::SetUp();
  }
  uint8_t* Image(int k) {
    WorkArea& a = *CurrentWorkArea();
    return a.Image + ImageFieldOffset(a.Dbf, k);
  }
  void SetText(int k, const std::string& s) {
    Image(k)[0] = static_cast<uint8_t>(s.size());
    std::memcpy(Image(k) + 1, s.data(), s.size());
  }
  int32_t Block(int k) {
    int32_t b = 0;
    std::memcpy(&b, Image(k), 4);
    return b;
  }
};

// Memo texts with several lines, a long line across blocks, code page 437
// bytes and a memo spanning several blocks.
const std::vector<Lines> kMemos = {
    {"one line"},
    {"first", "second", "third"},
    {std::string(255, 'w'), "tail"},
    {"Gr\x81\xE1"
     "e aus M\x81nchen",
     "73 de DL1ABC"},
};

TEST_F(MemoInteropTest, PythonReadsEveryMemoKelvaneWrote) {
  std::vector<FieldEntry> defs = {
      {"CALL", 'C', 10, 0, 0}, {"NOTE", 'M', 10, 0, 0}, {"INFO", 'M', 10, 0, 0}};
  const std::string table = dir_.File("log.dbf");
  ASSERT_TRUE(CreateDbf(table, defs));
  ASSERT_TRUE(USE(table + " EXCLUSIVE")) << Eng().ErrText;
  Lines many;
  for (int i = 0; i < 300; ++i) many.push_back("line " + std::to_string(i));
  for (size_t r = 0; r < kMemos.size(); ++r) {
    ASSERT_TRUE(ClearRecord());
    SetText(1, "K" + std::to_string(r));
    int32_t note = WriteMemoLines(kMemos[r]);
    ASSERT_NE(note, 0) << Eng().ErrText;
    std::memcpy(Image(2), &note, 4);
    // Every field gets a memo: python3-dbf cannot read a memo field that
    // holds "0" (its way of no memo is blanks).
    int32_t info = r == 1 ? WriteMemoLines(many) : WriteMemoText("info " + std::to_string(r));
    std::memcpy(Image(3), &info, 4);
    ASSERT_TRUE(Append()) << Eng().ErrText;
  }
  ASSERT_TRUE(CloseArea());
  std::string out;
  auto py = [](const Lines& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? "|" : "") + lines[i];
    return s;
  };
  // The same texts decoded to Python strings: compare through code page 437
  // in Python itself.
  std::string script = "import dbf\nexp = []\n";
  for (size_t r = 0; r < kMemos.size(); ++r) {
    std::string lit;
    for (unsigned char c : py(kMemos[r]) + "|") {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      lit += b;
    }
    script += "exp.append(b'" + lit + "'.decode('cp437'))\n";
  }
  script += R"(
t = dbf.Table('log.dbf', codepage='cp437')
t.open()
bad = 0
for i, r in enumerate(t):
    note = r['note'].replace('\r\n', '|')
    if note != exp[i]:
        print('note', i, repr(note), repr(exp[i])); bad += 1
    info = r['info'].replace('\r\n', '|')
    want = '|'.join('line %d' % k for k in range(300)) + '|' if i == 1 else 'info %d' % i
    if info.strip() != want.strip():
        print('info', i, repr(info[:40])); bad += 1
print('bad', bad)
t.close()
)";
  ASSERT_TRUE(RunPython(dir_.path(), script, &out)) << out;
  EXPECT_NE(out.find("bad 0"), std::string::npos) << out;
}

TEST_F(MemoInteropTest, KelvaneReadsEveryMemoPythonWrote) {
  std::string out;
  ASSERT_TRUE(RunPython(dir_.path(), R"(
import dbf
t = dbf.Table('py.dbf', 'call C(10); note M; info M', dbf_type='db3', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('A1', 'single', ''))
t.append(('B2', 'first\r\nsecond\r\nthird', 'x' * 700))
t.append(('C3', '', 'M\x81nchen'.encode('latin-1').decode('cp437')))
t.close()
print('done')
)",
                        &out))
      << out;
  ASSERT_TRUE(USE(dir_.File("py.dbf"))) << Eng().ErrText;
  struct Want {
    Lines note;
    Lines info;
  } want[] = {
      {{"single"}, {}},
      {{"first", "second", "third"}, {std::string(255, 'x')}},
      {{}, {"M\x81nchen"}},
  };
  for (int r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(GO(r));
    for (int k : {2, 3}) {
      Lines lines;
      ASSERT_TRUE(ReadMemoLines(Block(k), &lines)) << Eng().ErrText;
      // A memo ended right after its text has no empty last line; one ended
      // after a line end has.
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      EXPECT_EQ(lines, k == 2 ? want[r - 1].note : want[r - 1].info);
    }
  }
  // A memo written here into the python table is read back there.
  ASSERT_TRUE(GO(1));
  int32_t b = WriteMemoLines({"added", "here"});
  ASSERT_NE(b, 0);
  std::memcpy(Image(3), &b, 4);
  ASSERT_TRUE(RLock());
  ASSERT_TRUE(Replace()) << Eng().ErrText;
  Unlock();
  ASSERT_TRUE(CloseArea());
  ASSERT_TRUE(RunPython(dir_.path(), R"(
import dbf
t = dbf.Table('py.dbf', codepage='cp437')
t.open()
print(repr(t[0]['info']))
t.close()
)",
                        &out))
      << out;
  EXPECT_NE(out.find("'added\\r\\nhere"), std::string::npos) << out;
}

}  // namespace
}  // namespace kelvane::testing
