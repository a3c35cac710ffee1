#include "engine/table/navigation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/work_areas.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/engine/table/shared_table_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using testing::CallTable;
using testing::ChildChannel;
using testing::ChildProcess;
using testing::Dbf3;
using testing::Record;
using testing::TempDir;
using testing::WriteFileBytes;

// A complete position, compared in one go, so a move that reaches the right record but leaves a
// wrong flag or an old image still fails.
struct Pos {
  int32_t rec;
  bool eof, bof;
  std::string call;
  bool operator==(const Pos&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Pos& p) {
  return os << "{rec " << p.rec << (p.eof ? " eof" : "") << (p.bof ? " bof" : "") << " '" << p.call
            << "'}";
}

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    ShowErrorsOff();
  }
  void TearDown() override { ResetEngine(); }
  // The options are appended straight to the file name, so they must begin with a space, as in "
  // EXCLUSIVE".
  void Open(const Dbf3& t, const std::string& options = "") {
    WriteFileBytes(dir_.File("n.dbf"), t.Bytes());
    ASSERT_TRUE(USE(dir_.File("n.dbf") + options)) << Eng().ErrText;
  }
  // The CALL text of the image ("" when blank).
  std::string Call() {
    // Image byte 0 is the deletion flag, byte 1 the length of CALL, and its text starts at byte 2.
    // Three blanks count as empty, the state expected at end of file.
    WorkArea* a = CurrentWorkArea();
    std::string s(reinterpret_cast<char*>(a->Image + 2), a->Image[1]);
    return s == "   " ? "" : s;
  }
  Pos Where() {
    // The flags come straight from the table descriptor, not through dEOF and dBOF, so this shows
    // the stored state.
    return {RecNo(), CurrentWorkArea()->Dbf.AtEof, CurrentWorkArea()->Dbf.AtBof, Call()};
  }

  TempDir dir_;
};

TEST_F(NavigationTest, MovementsFollowTheStateTable) {
  Open(CallTable(6, {2, 3}));
  Eng().HideDeleted = true;
  // The steps form one chain, each starting where the one before ended, so a new step changes the
  // start of those after it. End of file is record 7, one past the six; moving back too far stays
  // on record 1 with the beginning flag set, and SKIP 0 clears that flag. GO reaches a hidden
  // record, and an invalid GO keeps the old image text "R02", while GotoRecord blanks it.
  struct Step {
    const char* what;
    bool (*move)();
    Pos want;
    uint16_t err;
  } steps[] = {
      {"GoTop", [] { return GoTop(); }, {1, false, false, "R01"}, 0},
      {"SKIP 1 passes 2 and 3", [] { return SKIP(1); }, {4, false, false, "R04"}, 0},
      {"SKIP -1 back to 1", [] { return SKIP(-1); }, {1, false, false, "R01"}, 0},
      {"SKIP 3", [] { return SKIP(3); }, {6, false, false, "R06"}, 0},
      {"SKIP 1 at the last", [] { return SKIP(1); }, {7, true, false, ""}, 0},
      {"SKIP 1 past EOF", [] { return SKIP(1); }, {7, true, false, ""}, 212},
      {"SKIP -1 from EOF", [] { return SKIP(-1); }, {6, false, false, "R06"}, 0},
      {"SKIP -10", [] { return SKIP(-10); }, {1, false, true, "R01"}, 0},
      {"SKIP -1 at BOF", [] { return SKIP(-1); }, {1, false, true, "R01"}, 0},
      {"SKIP 0", [] { return SKIP(0); }, {1, false, false, "R01"}, 0},
      {"GoBottom", [] { return GoBottom(); }, {6, false, false, "R06"}, 0},
      {"GO 2 (hidden)", [] { return GO(2); }, {2, false, false, "R02"}, 0},
      {"GO 0", [] { return GO(0); }, {7, true, false, "R02"}, 212},
      {"GO 9", [] { return GO(9); }, {7, true, false, "R02"}, 212},
      {"GotoRecord 3", [] { return GotoRecord(3); }, {3, false, false, "R03"}, 0},
      {"GotoRecord 9", [] { return GotoRecord(9); }, {7, true, false, ""}, 0},
      {"GotoRecord 0", [] { return GotoRecord(0); }, {7, true, false, ""}, 212},
  };
  for (const Step& s : steps) {
    bool ok = s.move();
    // Looked at before Where runs, because Where calls RecNo, which can set ErrCode itself.
    EXPECT_EQ(Eng().ErrCode, s.err) << s.what << ": " << Eng().ErrText;
    EXPECT_EQ(ok, s.err == 0) << s.what;
    EXPECT_EQ(Where(), s.want) << s.what;
  }
  EXPECT_FALSE(GO(0));
  EXPECT_TRUE(dEOF());
  // Record 6, then end of file, then one step too many: only the second SKIP raises the error
  // whose text is checked.
  GoBottom();
  SKIP(1);
  SKIP(1);
  EXPECT_EQ(Eng().ErrText, "Database \"" + dir_.File("n.dbf") + "\" is past EOF. [SKIP]");
  GO(0);
  EXPECT_EQ(Eng().ErrText,
            "Invalid record number = 0 Database \"" + dir_.File("n.dbf") + "\" [GO]");
}

TEST_F(NavigationTest, DeletedRecordsShowWhileNotHidden) {
  Open(CallTable(3, {1, 2, 3}));
  EXPECT_TRUE(GoTop());
  EXPECT_EQ(Where(), (Pos{1, false, false, "R01"}));
  EXPECT_EQ(CurrentWorkArea()->Image[0], 1);
  Eng().HideDeleted = true;
  // Nothing visible: GoTop and GoBottom end at end of file.
  EXPECT_TRUE(GoTop());
  // With nothing visible the table stands at record 4, one past its three, and the move still
  // counts as a success.
  EXPECT_EQ(Where(), (Pos{4, true, false, ""}));
  EXPECT_TRUE(dEOF());
  EXPECT_TRUE(GoBottom());
  EXPECT_EQ(Where(), (Pos{4, true, false, ""}));
}

TEST_F(NavigationTest, EmptyTable) {
  Open(CallTable(0));
  EXPECT_TRUE(GoTop());
  // An empty table stands at record 0 with both flags set, not at count + 1 as a table with
  // records does. GoTop and GoBottom succeed on it, whereas SKIP and GO fail.
  EXPECT_EQ(Where(), (Pos{0, true, true, ""}));
  EXPECT_TRUE(GoBottom());
  EXPECT_EQ(Where(), (Pos{0, true, true, ""}));
  EXPECT_FALSE(SKIP(-1));
  EXPECT_EQ(Eng().ErrText, "Database \"" + dir_.File("n.dbf") + "\" is empty. [SKIP]");
  EXPECT_FALSE(GO(1));
  EXPECT_EQ(Where(), (Pos{0, true, true, ""}));
  EXPECT_EQ(RecCount(), 0);
  EXPECT_EQ(RecSize(), 7);
}

TEST_F(NavigationTest, EmptyAreaAnswersZeroWith215) {
  // The name doubles as the text expected in brackets, which is why SKIP and GO carry parentheses
  // here.
  struct Case {
    const char* name;
    bool (*call)();
  } cases[] = {
      {"GoTop", [] { return GoTop(); }},
      {"GoBottom", [] { return GoBottom(); }},
      {"SKIP()", [] { return SKIP(1); }},
      {"GO()", [] { return GO(1); }},
      {"dEOF", [] { return dEOF(); }},
      {"dBOF", [] { return dBOF(); }},
      {"RecNo", [] { return RecNo() != 0; }},
      {"RecCount", [] { return RecCount() != 0; }},
      {"RecSize", [] { return RecSize() != 0; }},
  };
  // An area other than the first, so that the number in the error text is really tested.
  Select(4);
  for (const Case& c : cases) {
    Eng().ErrCode = 0;
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(Eng().ErrCode, 215) << c.name;
    EXPECT_EQ(Eng().ErrText, std::string("No database in use [") + c.name + "]  WorkArea = 4");
  }
}

TEST_F(NavigationTest, FilterHidesRecords) {
  Open(CallTable(6));
  // A filter "NO is even" answered by a stand-in for the expression engine.
  static int evaluated;
  evaluated = 0;
  Eng().Hooks.expr.EvaluateLogical = [](CompiledExpr*) {
    ++evaluated;
    const auto& buf = CurrentWorkArea()->Dbf.RecBuf;
    // Byte 6 is the last of the seven record bytes, the units digit of NO. The answer comes from
    // RecBuf, so a movement must have read the record before it asks the filter.
    return (buf[6] - '0') % 2 == 0;
  };
  static int filter_object;
  CurrentWorkArea()->Filter = reinterpret_cast<CompiledExpr*>(&filter_object);
  EXPECT_TRUE(GoTop());
  EXPECT_EQ(RecNo(), 2);
  // Steps count visible records: 2 to 4 to 6, with 3 and 5 passed over.
  EXPECT_TRUE(SKIP(2));
  EXPECT_EQ(RecNo(), 6);
  EXPECT_TRUE(SKIP(-1));
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(GoBottom());
  EXPECT_EQ(RecNo(), 6);
  EXPECT_GT(evaluated, 0);
  // The pointer leads to a plain int, so it is taken away before TearDown resets the engine.
  CurrentWorkArea()->Filter = nullptr;
}

// A stand-in controlling index: records in the order of `order`.
struct FakeIndex {
  static inline std::vector<int32_t> order;
  static inline int pos = 0;
  static inline bool at_end = false, at_begin = false;
  static inline int takes = 0, releases = 0, syncs = 0, stores = 0;
  // Clears the position, flags and counters but keeps `order`, which the test fills in. It must
  // have at least one entry, as the first and last lookups index it directly.
  static void Install() {
    pos = 0;
    at_end = at_begin = false;
    takes = releases = syncs = stores = 0;
    IndexHooks& h = Eng().Hooks.index;
    h.HasControllingIndex = [] { return true; };
    h.SetReadSemaphoreProc = [](bool take) { take ? ++takes : ++releases; };
    h.FindFirstRec = [] {
      pos = 0, at_end = at_begin = false;
      return order[0];
    };
    h.FindLastRec = [] {
      pos = int(order.size()) - 1, at_end = at_begin = false;
      return order[pos];
    };
    h.FindNextRec = [] {
      at_begin = false;
      // At the last entry the position stays and the same record is returned again; the end shows
      // in at_end alone. FindPriorRec treats the first entry in the same way.
      if (pos + 1 < int(order.size()))
        ++pos;
      else
        at_end = true;
      return order[pos];
    };
    h.FindPriorRec = [] {
      at_end = false;
      if (pos > 0)
        --pos;
      else
        at_begin = true;
      return order[pos];
    };
    h.IndexEof = [] { return at_end; };
    h.IndexBof = [] { return at_begin; };
    h.SetIndexBof = [](bool b) { at_begin = b; };
    // Puts the index on the table's current record. A record number that is not in `order` leaves
    // the position alone, and one beyond the count marks the end.
    h.SyncIndex = [](bool) {
      ++syncs;
      int32_t rec = CurrentWorkArea()->Dbf.RecordNo;
      at_end = rec > CurrentWorkArea()->Dbf.RecordCount;
      for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == rec) pos = int(i);
      }
    };
    h.StoreCurrentKeys = [] { ++stores; };
  }
};

TEST_F(NavigationTest, MovementsFollowTheControllingIndex) {
  Open(CallTable(5, {4}));
  Eng().HideDeleted = true;
  FakeIndex::order = {3, 5, 1, 4, 2};
  FakeIndex::Install();
  // Along 3, 5, 1, 4, 2 with record 4 deleted, SKIP 2 from the top gives 1, and one more step
  // passes 4 to reach 2. The end is still record 6, count + 1, whichever record the index has
  // last.
  struct Step {
    const char* what;
    bool (*move)();
    int32_t rec;
    bool eof;
  } steps[] = {
      {"GoTop", [] { return GoTop(); }, 3, false},
      {"SKIP 2", [] { return SKIP(2); }, 1, false},
      {"SKIP 1 passes hidden 4", [] { return SKIP(1); }, 2, false},
      {"SKIP 1 at the end", [] { return SKIP(1); }, 6, true},
      {"GoBottom", [] { return GoBottom(); }, 2, false},
      {"SKIP -1 passes hidden 4", [] { return SKIP(-1); }, 1, false},
      {"GO 5", [] { return GO(5); }, 5, false},
      {"SKIP -5", [] { return SKIP(-5); }, 3, false},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(s.move()) << s.what << ": " << Eng().ErrText;
    EXPECT_EQ(RecNo(), s.rec) << s.what;
    EXPECT_EQ(CurrentWorkArea()->Dbf.AtEof, s.eof) << s.what;
    // Checked after every step, since a read lock left over from one movement would otherwise be
    // hidden by a later release.
    EXPECT_EQ(FakeIndex::takes, FakeIndex::releases) << s.what << ": read lock released";
  }
  EXPECT_TRUE(dBOF()) << "the index's beginning state after SKIP back past the first";
  // GO beyond the last record leaves the index where it was; the table is at
  // its end all the same.
  EXPECT_FALSE(GO(9));
  EXPECT_FALSE(FakeIndex::at_end);
  EXPECT_TRUE(dEOF());
  EXPECT_GT(FakeIndex::stores, 0);
  EXPECT_GT(FakeIndex::syncs, 0);
}

TEST_F(NavigationTest, ReadLockIsReleasedWhenAReadFails) {
  Dbf3 t = CallTable(3);
  std::string bytes = t.Bytes();
  // The whole file is 97 + 3 * 7 + 1 = 119 bytes. Dropping 6 leaves 113, so two bytes of record 3,
  // which starts at 111, remain.
  WriteFileBytes(dir_.File("n.dbf"), bytes.substr(0, bytes.size() - 6));  // record 3 cut short
  ASSERT_TRUE(USE(dir_.File("n.dbf") + " EXCLUSIVE"));
  CurrentWorkArea()->Dbf.RecordCount = 3;  // as if the file was cut while open
  // The index puts the cut record right after record 1, so the first SKIP runs into the failing
  // read.
  FakeIndex::order = {1, 3, 2};
  FakeIndex::Install();
  EXPECT_FALSE(SKIP(1));
  EXPECT_EQ(Eng().ErrCode, 213);
  // The failed move leaves the record number at 1, and the read lock must be given back on this
  // path too.
  EXPECT_EQ(RecNo(), 1);
  EXPECT_EQ(FakeIndex::takes, FakeIndex::releases);
  EXPECT_FALSE(GO(3));
  EXPECT_EQ(FakeIndex::takes, FakeIndex::releases);
}

// Another program appends a record: it opens the file itself, writes the
// record bytes and the new count, and closes.
void AppendElsewhere(const std::string& path, const std::string& record) {
  os::FileSystem& fs = os::PosixFs();
  os::FileHandle h;
  // Ends the child process at once, skipping the exit handlers it shares with the test program;
  // the parent can see the 2 in Wait.
  if (fs.Open(path, os::kModeShared, &h) != 0) std::_Exit(2);
  uint8_t header[12];
  size_t done;
  // Bytes 4 to 7 hold the record count, 8 and 9 the header length, 10 and 11 the record length,
  // all low byte first.
  fs.ReadAt(h, 0, header, sizeof header, &done);
  uint32_t count = header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24;
  uint16_t hl = uint16_t(header[8] | header[9] << 8), rl = uint16_t(header[10] | header[11] << 8);
  // The record goes in before the count, so a reader that sees the new count also finds the
  // record's bytes.
  fs.WriteAt(h, hl + uint64_t(count) * rl, record.data(), record.size());
  ++count;
  uint8_t le[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  fs.WriteAt(h, 4, le, 4);
  fs.Close(h);
}

TEST_F(NavigationTest, SharedUseSeesRecordsAnotherProgramAppended) {
  Open(CallTable(2));
  const std::string path = dir_.File("n.dbf");
  ChildProcess child([&](ChildChannel& ch) {
    AppendElsewhere(path, Record({"R03", "  3"}));
    ch.Send("one");
    ch.Receive();
    AppendElsewhere(path, Record({"R04", "  4"}));
    AppendElsewhere(path, Record({"R05", "  5"}));
    ch.Send("two");
    return 0;
  });
  // Waiting for the message makes sure that the append is complete before GoBottom looks for
  // record 3, which did not exist when the table was opened.
  child.Expect("one");
  EXPECT_TRUE(GoBottom());
  EXPECT_EQ(Where(), (Pos{3, false, false, "R03"}));
  child.Send("go on");
  child.Expect("two");
  EXPECT_EQ(RecCount(), 5);
  EXPECT_TRUE(SKIP(1));
  EXPECT_EQ(Call(), "R04");
  EXPECT_TRUE(SKIP(1));
  // The first step reaches record 5, the second the end at 6.
  EXPECT_TRUE(SKIP(1));
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(RecNo(), 6);
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(NavigationTest, SkipZeroRereadsWhatAnotherProgramWrote) {
  const Dbf3 t = CallTable(2);
  Open(t);
  // Header, one whole record, then the deletion byte of record 2: 97 + 7 + 1 = 105.
  const uint64_t call_of_2 = t.HeaderLen() + t.RecLen() + 1;
  const std::string path = dir_.File("n.dbf");
  ASSERT_TRUE(GO(2));
  ChildProcess child([&](ChildChannel& ch) {
    os::FileHandle h;
    if (os::PosixFs().Open(path, os::kModeShared, &h) != 0) return 2;
    const char call[] = "XYZ";
    os::PosixFs().WriteAt(h, call_of_2, call, 3);
    os::PosixFs().Close(h);
    ch.Send("written");
    return 0;
  });
  child.Expect("written");
  // The image still shows the old text after the file has changed; SKIP(0) is what fetches the
  // record again.
  EXPECT_EQ(Call(), "R02");
  EXPECT_TRUE(SKIP(0));
  EXPECT_EQ(Call(), "XYZ");
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(NavigationTest, ExclusiveUseTrustsItsOwnCount) {
  Open(CallTable(2), " EXCLUSIVE");
  // Bytes of a third record behind the table's back are not counted.
  const std::string path = dir_.File("n.dbf");
  WorkArea& a = *CurrentWorkArea();
  std::string rec = Record({"R03", "  3"});
  // The new record starts at 97 + 2 * 7 = 111, where the end mark stood. The count in the header
  // is left at 2.
  Eng().Fs->WriteAt(a.Dbf.FileHandle, a.Dbf.HeaderLen + 2 * a.Dbf.RecLen, rec.data(), rec.size());
  EXPECT_EQ(RecCount(), 2);
  EXPECT_TRUE(GoBottom());
  EXPECT_EQ(RecNo(), 2);
}

}  // namespace
}  // namespace kelvane
