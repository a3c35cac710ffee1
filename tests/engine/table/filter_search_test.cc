// Filters over every movement, the text search of the data file, and
// reading and writing single fields with Peek and Poke, on real files.
#include "engine/table/filter_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/expr.h"
#include "engine/os/fault_file_system.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::Record;
using testing::TempDir;
using testing::WriteFileBytes;

std::string Pad(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

// CALL C 8, CAT C 10, NOTE C 12: record i carries the call R<i>.
Dbf3 Logbook(const std::vector<std::pair<std::string, std::string>>& cat_note,
             std::vector<int> deleted = {}) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 8}, {"CAT", 'C', 10}, {"NOTE", 'C', 12}};
  int i = 0;
  for (const auto& [cat, note] : cat_note) {
    ++i;
    bool del = std::find(deleted.begin(), deleted.end(), i) != deleted.end();
    t.records.push_back(
        Record({Pad("R" + std::to_string(i), 8), Pad(cat, 10), Pad(note, 12)}, del));
  }
  return t;
}

class FilterSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
    RegisterExprEngine();
  }
  void TearDown() override { ResetEngine(); }

  void Open(const Dbf3& t, const std::string& options = "") {
    path_ = dir_.File("log.dbf");
    WriteFileBytes(path_, t.Bytes());
    ASSERT_TRUE(USE(path_ + options)) << Eng().ErrText;
  }
  static std::string Call() {
    std::string s;
    FieldText(1, s);
    return s;
  }
  // Record numbers visited from the top to the end, and back from the bottom.
  static std::vector<int32_t> Forward() {
    std::vector<int32_t> seen;
    for (GoTop(); !dEOF(); SKIP()) seen.push_back(RecNo());
    return seen;
  }
  static std::vector<int32_t> Backward() {
    std::vector<int32_t> seen;
    for (GoBottom(); !dBOF() && !dEOF(); SKIP(-1)) seen.push_back(RecNo());
    return seen;
  }

  TempDir dir_;
  std::string path_;
};

using V = std::vector<int32_t>;

TEST_F(FilterSearchTest, FilterHidesFailingRecordsFromEveryMovement) {
  Open(Logbook({{"CQ", ""}, {"MUGSHOT", ""}, {"CQ", ""}, {"TEST", ""}, {"MUGSHOT", ""}}));
  ASSERT_TRUE(GO(2));
  Set_Filter_To("CAT = \"MUGSHOT\"");
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(RecNo(), 2);  // the pointer does not move
  EXPECT_EQ(Forward(), (V{2, 5}));
  EXPECT_EQ(Backward(), (V{5, 2}));
  ASSERT_TRUE(GO(3));  // GO does not honour the filter
  EXPECT_EQ(RecNo(), 3);
  ASSERT_TRUE(SKIP(1));
  EXPECT_EQ(RecNo(), 5);

  // A filter set on a record that fails it leaves the pointer there.
  Set_Filter_To("CAT = 'CQ'");
  EXPECT_EQ(RecNo(), 5);
  EXPECT_EQ(Forward(), (V{1, 3}));

  // Prefix rule of "=" against an exact match.
  Set_Filter_To("CAT == 'CQ'");
  EXPECT_EQ(Forward(), V{});
  Set_Filter_To("TRIM(CAT) == 'CQ' .OR. RECNO() = 4");
  EXPECT_EQ(Forward(), (V{1, 3, 4}));

  // Blank text removes the filter.
  Set_Filter_To("   ");
  EXPECT_EQ(AreaAt(Eng().CurrentArea)->Filter, nullptr);
  EXPECT_EQ(Forward(), (V{1, 2, 3, 4, 5}));
}

TEST_F(FilterSearchTest, FilterAndHiddenDeletedRecordsTogether) {
  Open(Logbook({{"CQ", ""}, {"CQ", ""}, {"DX", ""}, {"CQ", ""}}, {2}));
  Eng().HideDeleted = true;
  Set_Filter_To("CAT = 'CQ'");
  EXPECT_EQ(Forward(), (V{1, 4}));
  EXPECT_EQ(Backward(), (V{4, 1}));
}

TEST_F(FilterSearchTest, FilterErrors) {
  Open(Logbook({{"CQ", ""}, {"DX", ""}}));
  Set_Filter_To("CAT = 'CQ'");
  ASSERT_NE(AreaAt(1)->Filter, nullptr);
  // A condition that does not compile leaves no filter and its error.
  Set_Filter_To("CAT = ");
  EXPECT_EQ(Eng().ErrCode, 351);
  EXPECT_EQ(AreaAt(1)->Filter, nullptr);
  EXPECT_EQ(Forward(), (V{1, 2}));

  // A condition that is not logical is refused.
  Eng().ErrCode = 0;
  Set_Filter_To("CAT");
  EXPECT_EQ(Eng().ErrCode, 351);
  EXPECT_EQ(Eng().ErrText,
            "Error in expression : Filter condition is not logical\r\n[CAT]\r\n [Set_Filter_To]");
  EXPECT_EQ(AreaAt(1)->Filter, nullptr);

  Eng().ErrCode = 0;
  Eng().ParserLinked = false;
  Set_Filter_To("CAT = 'CQ'");
  EXPECT_EQ(Eng().ErrCode, 220);
  EXPECT_EQ(Eng().ErrText, "VUZeduzo unit not linked in. [Set_Filter_To]");
  Eng().ParserLinked = true;

  Select(2);
  Eng().ErrCode = 0;
  Set_Filter_To("1 = 1");
  EXPECT_EQ(Eng().ErrCode, 215);
}

TEST_F(FilterSearchTest, ClosingTheAreaReleasesItsFilter) {
  Open(Logbook({{"CQ", ""}}));
  Set_Filter_To("CAT = 'CQ'");
  CompiledExpr* filter = AreaAt(1)->Filter;
  ASSERT_TRUE(IsLiveExpr(filter));
  ASSERT_TRUE(CloseArea());
  EXPECT_FALSE(IsLiveExpr(filter));
}

TEST_F(FilterSearchTest, SearchFindsTextWhollyInsideOneField) {
  Open(Logbook({{"CQ", "hello world"},   // 1
                {"MUGSHOT", "Berlin"},   // 2
                {"DX", "mugshot too"},   // 3
                {"CQ", "BERLIN again"},  // 4
                {"TEST", "x"}}));        // 5
  struct Case {
    std::string text;
    uint8_t wanted;
    bool from_top;
    int32_t start;   // record current before the search
    uint8_t field;   // field found, 0 none
    int32_t record;  // record current afterwards
  } cases[] = {
      {"berlin", 0, true, 5, 3, 2},     // any case
      {"berlin", 0, false, 2, 3, 4},    // after the current record
      {"mugshot", 0, true, 1, 2, 2},    // first occurrence in file order
      {"mugshot", 3, true, 1, 3, 3},    // only in field 3
      {"mugshot", 9, true, 1, 2, 2},    // beyond the fields: any field
      {"BERLIN   ", 0, true, 1, 3, 2},  // trailing blanks removed
      {"R3", 1, true, 5, 1, 3},
      {"R3      DX", 0, true, 5, 0, 5},  // across the boundary of two fields
      {"nowhere", 0, true, 3, 0, 3},     // not found: back to the record
      {"x", 0, false, 5, 0, 5},          // from the last record: nothing to read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " wanted " + std::to_string(c.wanted));
    ASSERT_TRUE(GO(c.start));
    uint8_t field = c.wanted;
    Search(c.text, field, c.from_top);
    EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(RecNo(), c.record);
  }
  // An empty text leaves the field number as it was.
  uint8_t field = 7;
  Search("   ", field, true);
  EXPECT_EQ(field, 7);
}

TEST_F(FilterSearchTest, SearchPassesOverHiddenRecordsAndGoesOn) {
  Open(Logbook({{"CQ", "find me"}, {"DX", "find me"}, {"CQ", "find me"}, {"CQ", "find me"}}, {1}));
  Eng().HideDeleted = true;
  Set_Filter_To("CAT = 'CQ'");
  ASSERT_TRUE(GO(2));
  uint8_t field = 0;
  Search("FIND", field, true);
  EXPECT_EQ(field, 3);
  EXPECT_EQ(RecNo(), 3);
  Search("FIND", field = 0, false);
  EXPECT_EQ(field, 3);
  EXPECT_EQ(RecNo(), 4);
  Search("FIND", field = 0, false);
  EXPECT_EQ(field, 0);
  EXPECT_EQ(RecNo(), 4);
}

TEST_F(FilterSearchTest, SearchFoldsCodePage437Letters) {
  // 0x81 (u with diaeresis) and 0x9A (its capital) match each other; other
  // bytes above 0x7F only themselves.
  Open(Logbook({{"CQ",
                 "Gr\x9A\xE1"
                 "e"},
                {"CQ", "M\x81nchen"},
                {"CQ", "\xE1x"}}));
  uint8_t field = 0;
  Search("m\x81nchen", field, true);
  EXPECT_EQ(field, 3);
  EXPECT_EQ(RecNo(), 2);
  Search("GR\x81", field = 0, true);
  EXPECT_EQ(RecNo(), 1);
  Search("\xE1X", field = 0, true);
  EXPECT_EQ(RecNo(), 3);
  Search("SS", field = 0, true);
  EXPECT_EQ(field, 0);
}

TEST_F(FilterSearchTest, SearchSkipsMemoFieldsAndScansLargeTables) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 8}, {"TEXT", 'M', 10}};
  for (int i = 1; i <= 6000; ++i) {  // several search blocks
    std::string call = i == 5999 ? "NEEDLE" : "CALL";
    t.records.push_back(Record({Pad(call, 8), Pad("      " + std::to_string(1000 + i % 9), 10)}));
  }
  path_ = dir_.File("memo.dbf");
  WriteFileBytes(path_, t.Bytes());
  WriteFileBytes(dir_.File("memo.dbt"), std::string(512, '\0'));
  ASSERT_TRUE(USE(path_)) << Eng().ErrText;
  uint8_t field = 0;
  Search("1003", field, true);  // only in the memo fields' block numbers
  EXPECT_EQ(field, 0);
  EXPECT_EQ(RecNo(), 1);
  Search("needle", field = 0, true);
  EXPECT_EQ(field, 1);
  EXPECT_EQ(RecNo(), 5999);
}

TEST_F(FilterSearchTest, PeekReadsStoredBytesAndDisturbsNothing) {
  Open(Logbook({{"CQ", "one"}, {"DX", "two"}}, {2}));
  ASSERT_TRUE(GO(1));
  const std::vector<uint8_t> buffer = AreaAt(1)->Dbf.RecBuf;
  const std::vector<uint8_t> image = AreaAt(1)->OwnImage;
  EXPECT_EQ(Peek(0, 2), "*");
  EXPECT_EQ(Peek(0, 1), " ");
  EXPECT_EQ(Peek(2, 2), "DX        ");
  EXPECT_EQ(Peek(3, 1), "one         ");
  EXPECT_EQ(Peek(1, 3), "");  // RecordCount + 1
  EXPECT_EQ(Peek(1, 0), "");
  EXPECT_EQ(Peek(4, 1), "");  // no such field
  EXPECT_EQ(Eng().ErrCode, 0);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(AreaAt(1)->Dbf.RecBuf, buffer);
  EXPECT_EQ(AreaAt(1)->OwnImage, image);
  Select(3);
  EXPECT_EQ(Peek(1, 1), "");
  EXPECT_EQ(Eng().ErrCode, 215);
}

TEST_F(FilterSearchTest, PokeWritesTheStartOfAFieldInTheFile) {
  Open(Logbook({{"CQ", "one"}, {"DX", "two"}}), " EXCLUSIVE");
  ASSERT_TRUE(GO(1));
  const std::vector<uint8_t> buffer = AreaAt(1)->Dbf.RecBuf;
  Poke("ZZ", 3, 1);
  EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  Poke("*", 0, 2);
  Poke("ABCDEFGHIJKLMNOP", 2, 2);  // cut to the field's width
  EXPECT_EQ(Peek(3, 1), "ZZe         ");
  EXPECT_EQ(Peek(0, 2), "*");
  EXPECT_EQ(Peek(2, 2), "ABCDEFGHIJ");
  EXPECT_EQ(Peek(3, 2), "two         ");  // the next field is untouched
  // The record buffer changes only when the record is read again.
  EXPECT_EQ(AreaAt(1)->Dbf.RecBuf, buffer);
  ASSERT_TRUE(GO(1));
  std::string note;
  FieldText(3, note);
  EXPECT_EQ(note, "ZZe         ");
  Poke("x", 1, 3);  // out of range: nothing, no error
  EXPECT_EQ(Eng().ErrCode, 0);
  ASSERT_TRUE(CloseArea());
  // The bytes are in the file: record 1's NOTE starts at 33 + 3*32 + 1 + 8 + 10.
  std::string bytes = testing::ReadFileBytes(path_);
  EXPECT_EQ(bytes.substr(32 * 4 + 1 + 1 + 8 + 10, 12), "ZZe         ");
}

TEST_F(FilterSearchTest, PokeInSharedUseNeedsTheRecordLock) {
  Open(Logbook({{"CQ", "one"}, {"DX", "two"}}));
  ASSERT_FALSE(IsExclusive());
  Poke("ZZ", 3, 1);
  EXPECT_EQ(Eng().ErrCode, 1200);
  EXPECT_EQ(Eng().ErrText, "Record not locked [Poke(ZZ,3,1)]");
  EXPECT_EQ(Peek(3, 1), "one         ");
  ASSERT_TRUE(GO(1));
  ASSERT_TRUE(RLock());
  Poke("ZZ", 3, 1);
  EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(Peek(3, 1), "ZZe         ");
  Poke("QQ", 3, 2);  // record 2 is not locked
  EXPECT_EQ(Eng().ErrCode, 1200);
  Unlock();
  ASSERT_TRUE(ALock());
  Poke("YY", 3, 1);  // the append lock is held
  EXPECT_EQ(Eng().ErrCode, 1200);
  EXPECT_EQ(Peek(3, 1), "ZZe         ");
  Unlock();
  // The long context is cut to 100 characters.
  Poke(std::string(120, 'k'), 3, 1);
  EXPECT_EQ(Eng().ErrText, "Record not locked " + ("[Poke(" + std::string(94, 'k')));
}

TEST_F(FilterSearchTest, SearchReadsRecordsAppendedByAnotherWriter) {
  Open(Logbook({{"CQ", "one"}, {"DX", "two"}}));
  // Another program appends a record: the file grows behind the open table.
  Dbf3 grown = Logbook({{"CQ", "one"}, {"DX", "two"}, {"CQ", "late arrival"}});
  WriteFileBytes(path_, grown.Bytes());
  ASSERT_EQ(AreaAt(1)->Dbf.RecordCount, 2);
  uint8_t field = 0;
  Search("ARRIVAL", field, true);
  EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  EXPECT_EQ(field, 3);
  EXPECT_EQ(RecNo(), 3);
}

TEST_F(FilterSearchTest, FailedReadsAndWritesAreReported) {
  Open(Logbook({{"CQ", "one"}, {"DX", "two"}}), " EXCLUSIVE");
  os::FaultFileSystem faults(*Eng().Fs);
  Eng().Fs = &faults;
  ASSERT_TRUE(GO(2));

  faults.Inject(os::FsOp::kRead, 1, 30);
  uint8_t field = 0;
  Search("two", field, true);
  EXPECT_EQ(Eng().ErrCode, 30);
  EXPECT_EQ(field, 0);
  EXPECT_EQ(RecNo(), 2);

  Eng().ErrCode = 0;
  faults.Inject(os::FsOp::kRead, 1, 30);
  EXPECT_EQ(Peek(2, 1), "");
  EXPECT_EQ(Eng().ErrCode, 30);

  Eng().ErrCode = 0;
  faults.Inject(os::FsOp::kWrite, 1, 29);
  Poke("ZZ", 3, 1);
  EXPECT_EQ(Eng().ErrCode, 29);
  EXPECT_EQ(Eng().ErrText, "[Poke(ZZ,3,1)]");

  Eng().ErrCode = 0;
  faults.DiskFullAfter(1);  // one byte of two
  Poke("ZZ", 3, 1);
  EXPECT_EQ(Eng().ErrCode, 101);
  EXPECT_EQ(Eng().ErrText, "[Poke(ZZ,3,1)]");
  faults.Clear();
  Eng().Fs = &os::PosixFs();
  EXPECT_EQ(Peek(3, 1).substr(0, 3), "Zne");
}

}  // namespace
}  // namespace kelvane
