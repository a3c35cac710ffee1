// Packing memo files: the new layout and renumbered references, a reference
// outside the file, and failures at every step that must leave the old memo
// file and every reference untouched.
#include "engine/memo/memo_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "engine/memo/memo_reader.h"
#include "engine/os/fault_file_system.h"
#include "engine/table/navigation.h"
#include "engine/table/pack.h"
#include "engine/table/record_image.h"
#include "tests/engine/memo/memo_fixture.h"

namespace kelvane::testing {
namespace {

using Lines = std::vector<std::string>;
using MemoPackTest = MemoTest;

// The block numbers stored in the table file, record by record.
std::vector<std::string> StoredRefs(const std::string& table, int records, int memo_fields) {
  const std::string bytes = ReadFileBytes(table);
  const int header_len = 32 * (memo_fields + 2) + 1;
  const int rec_len = 9 + 10 * memo_fields;
  std::vector<std::string> refs;
  for (int r = 0; r < records; ++r) {
    for (int j = 0; j < memo_fields; ++j) {
      refs.push_back(bytes.substr(header_len + r * rec_len + 9 + 10 * j, 10));
    }
  }
  return refs;
}

// Whether a scratch file or intent record of a pack of t.dbf is left.
bool ScratchLeft(const TempDir& dir) {
  for (const char* name : {"t.db~", "t.dt~", "t.pk~", "t.$$$"}) {
    if (std::ifstream(dir.File(name)).good()) return true;
  }
  return false;
}

std::string Right10(const std::string& s) {
  return std::string(10 - s.size(), ' ') + s;
}

// Records and memos with dead space, a block shared by two references, a
// blank and a zero reference, and a memo longer than one block.
class PackFixture : public MemoPackTest {
 protected:
  void Open(const std::string& extra = "") {
    long_memo_ = MemoOf({std::string(250, 'L'), std::string(250, 'M'), std::string(200, 'N')});
    dbt_ = DbtBytes({MemoOf({"dead one"}), MemoOf({"alpha"}), long_memo_, MemoOf({"dead two"}),
                     MemoOf({"gamma"})});
    // Blocks: 1 dead, 2 alpha, 3-4 long, 5 dead, 6 gamma.
    ASSERT_TRUE(OpenTable(
        "t.dbf", {{"R1", {6, 2}}, {"R2", {-1, 0}}, {"R3", {3, 2}}, {"R4", {0, 6}}}, dbt_, 2, extra))
        << Eng().ErrText;
    table_before_ = ReadFileBytes(table_);
  }
  std::string long_memo_;
  std::string dbt_;
  std::string table_before_;
};

TEST_F(PackFixture, CopiesLiveMemosInRecordAndFieldOrderAndRenumbersTheReferences) {
  Open();
  ASSERT_TRUE(PackMemoFile()) << Eng().ErrText;
  EXPECT_EQ(Eng().ErrCode, 0);
  // Each reference by itself: gamma(R1.1), alpha(R1.2), long(R3.1),
  // alpha again (R3.2), gamma again (R4.2).
  std::string expect(512, '\0');
  auto add = [&](const std::string& m) {
    if (expect.size() % 512) expect.append(512 - expect.size() % 512, '\0');
    expect += m + '\x1A';  // copied up to its end byte, then the second byte of the mark
  };
  add(MemoOf({"gamma"}));
  add(MemoOf({"alpha"}));
  add(long_memo_);
  add(MemoOf({"alpha"}));
  add(MemoOf({"gamma"}));
  expect += '\x1A';
  PutLe32(expect, 0, static_cast<uint32_t>(expect.size() / 512 + 1));
  EXPECT_EQ(MemoBytes(), expect);
  EXPECT_EQ(
      StoredRefs(table_, 4, 2),
      (std::vector<std::string>{Right10("1"), Right10("2"), std::string(10, ' '), Right10("0"),
                                Right10("3"), Right10("5"), Right10("0"), Right10("6")}));
  EXPECT_FALSE(ScratchLeft(dir_));
  // The reopened file reads.
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(3, &lines));
  EXPECT_EQ(lines[2], std::string(200, 'N'));
  ASSERT_TRUE(ReadMemoLines(6, &lines));
  EXPECT_EQ(lines, (Lines{"gamma", ""}));
  // The current record (1) carries its new references in buffer and image.
  WorkArea& a = *CurrentWorkArea();
  int32_t image_ref = 0;
  std::memcpy(&image_ref, a.Image + ImageFieldOffset(a.Dbf, 2), 4);
  EXPECT_EQ(image_ref, 1);
  EXPECT_EQ(std::string(a.Dbf.RecBuf.begin() + 9, a.Dbf.RecBuf.begin() + 19), Right10("1"));
}

TEST_F(MemoPackTest, AReferenceOutsideTheFileIs1003AndBecomesNoMemo) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"R1", {1}}, {"R2", {40}}, {"R3", {2}}},
                        DbtBytes({MemoOf({"one"}), MemoOf({"two"})})));
  EXPECT_FALSE(PackMemoFile());
  EXPECT_EQ(Eng().ErrCode, 1003);
  EXPECT_EQ(Eng().ErrText, memo_ + " Memo block # 40 Record # 2 [PackMemo]");
  EXPECT_EQ(StoredRefs(table_, 3, 1),
            (std::vector<std::string>{Right10("1"), Right10("0"), Right10("2")}));
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(2, &lines));
  EXPECT_EQ(lines, (Lines{"two", ""}));
}

TEST_F(MemoPackTest, AMemoThatNeverEndsIsCopiedToTheEndOfTheFileAndEnded) {
  ASSERT_TRUE(OpenTable("t.dbf", {{"R1", {1}}}, DbtBytes({std::string("open\r\nend")})));
  ASSERT_TRUE(PackMemoFile()) << Eng().ErrText;
  EXPECT_EQ(MemoBytes().substr(512), std::string("open\r\nend\x1A\x1A\x1A"));
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(1, &lines));
  EXPECT_EQ(lines, (Lines{"open", "end"}));
}

TEST_F(MemoPackTest, ATableWithoutReferencesPacksToAnEmptyMemoFile) {
  ASSERT_TRUE(OpenTable("CLUB.DBF", {{"R1", {0}}}, DbtBytes({MemoOf({"dead"})})));
  ASSERT_TRUE(PackMemoFile()) << Eng().ErrText;
  std::string expect(513, '\0');
  expect[0] = 2;  // size div 512 + 1
  expect[512] = '\x1A';
  EXPECT_EQ(ReadFileBytes(dir_.File("CLUB.DBT")), expect);
  for (const char* name : {"CLUB.DB~", "CLUB.DT~", "CLUB.PK~"}) {
    EXPECT_FALSE(std::ifstream(dir_.File(name)).good()) << name;
  }
  // Appends after the pack go on at the end.
  EXPECT_EQ(WriteMemoText("later"), 1);
}

// Every step before the commit point that writes, flushes, creates or
// closes fails once in turn: the pack reports it and leaves the old memo
// file, every reference and the directory as they were; the memo file stays
// usable. A rename comes after the commit point: one that fails is tried
// again, and one that keeps failing leaves the pack to the next open.
TEST_F(PackFixture, AFailureAtAnyStepLeavesTheOldMemoFileAndReferences) {
  Open();
  int writes = 0, closes = 0;
  {
    // Count the writes of a successful pack on a copy of the files.
    os::FaultFileSystem counter(os::PosixFs());
    Eng().Fs = &counter;
    ASSERT_TRUE(PackMemoFile());
    writes = counter.Calls(os::FsOp::kWrite);
    closes = counter.Calls(os::FsOp::kClose);
    Eng().Fs = &os::PosixFs();
    ASSERT_TRUE(CloseArea());
  }
  Open();
  ASSERT_TRUE(PackMemoFile()) << Eng().ErrText;
  const std::string packed_memo = MemoBytes();
  const std::string packed_table = ReadFileBytes(table_);
  ASSERT_TRUE(CloseArea());
  ASSERT_GT(writes, 8);
  struct Fault {
    os::FsOp op;
    int nth;
    uint16_t code;
  };
  std::vector<Fault> faults;
  for (int n = 1; n <= writes; ++n) faults.push_back({os::FsOp::kWrite, n, 29});
  faults.push_back({os::FsOp::kWrite, 3, 0});  // a short write
  faults.push_back({os::FsOp::kCreate, 1, 5});
  faults.push_back({os::FsOp::kFlush, 1, 29});
  for (int n = 1; n <= closes; ++n) faults.push_back({os::FsOp::kClose, n, 6});
  faults.push_back({os::FsOp::kRead, 4, 30});
  for (const Fault& f : faults) {
    SCOPED_TRACE("op " + std::to_string(int(f.op)) + " call " + std::to_string(f.nth));
    Open();
    os::FaultFileSystem fault(os::PosixFs());
    Eng().Fs = &fault;
    fault.Inject(f.op, f.nth, f.code, f.code == 0 ? 3 : 0);
    // Closing a descriptor the pack is done with may fail without harm; the
    // pack then stands, whole.
    const bool packed = PackMemoFile();
    EXPECT_TRUE(!packed || f.op == os::FsOp::kClose);
    EXPECT_EQ(Eng().ErrCode != 0, !packed);
    Eng().Fs = &os::PosixFs();
    EXPECT_EQ(MemoBytes(), packed ? packed_memo : dbt_);
    EXPECT_EQ(ReadFileBytes(table_), packed ? packed_table : table_before_);
    EXPECT_FALSE(ScratchLeft(dir_));
    Lines lines;
    ASSERT_TRUE(ReadMemoLines(packed ? 1 : 6, &lines)) << Eng().ErrText;
    EXPECT_EQ(lines, (Lines{"gamma", ""}));
    ASSERT_TRUE(CloseArea());
  }
  for (const bool keeps_failing : {false, true}) {
    SCOPED_TRACE(keeps_failing ? "every rename fails" : "one rename fails");
    Open();
    os::FaultFileSystem fault(os::PosixFs());
    Eng().Fs = &fault;
    fault.Inject(os::FsOp::kRename, 1, 5, 0, keeps_failing);
    EXPECT_EQ(PackMemoFile(), !keeps_failing);
    Eng().Fs = &os::PosixFs();
    EXPECT_EQ(CurrentWorkArea() == nullptr, keeps_failing);  // closed: nothing written to old files
    CloseArea();
    ASSERT_TRUE(USE(table_)) << Eng().ErrText;
    EXPECT_EQ(MemoBytes(), packed_memo);
    EXPECT_EQ(ReadFileBytes(table_), packed_table);
    EXPECT_FALSE(ScratchLeft(dir_));
    ASSERT_TRUE(CloseArea());
  }
}

TEST_F(PackFixture, AFullDiskLeavesTheOldMemoFileAndReferences) {
  // Less room than the memo file: refused before anything is written. As
  // much room as the old file: the copies (one reference is copied twice)
  // need one byte more, and the write that runs out fails.
  // The packed copy of the table is written first and takes its room.
  struct Case {
    int64_t room;  // beside the sizes of the old memo file and the table
    uint16_t code;
  } cases[] = {{-3000, 1012}, {-1, 1012}, {0, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    Open();
    os::FaultFileSystem fault(os::PosixFs());
    Eng().Fs = &fault;
    fault.DiskFullAfter(uint64_t(int64_t(dbt_.size() + table_before_.size()) + c.room), true);
    EXPECT_FALSE(PackMemoFile());
    EXPECT_EQ(Eng().ErrCode, c.code);
    Eng().Fs = &os::PosixFs();
    EXPECT_EQ(MemoBytes(), dbt_);
    EXPECT_EQ(ReadFileBytes(table_), table_before_);
    EXPECT_FALSE(ScratchLeft(dir_));
    ASSERT_TRUE(CloseArea());
  }
}

TEST_F(PackFixture, AForeignTemporaryFileInUseIsNeverRemoved) {
  Open();
  WriteFileBytes(dir_.File("t.dt~"), "someone else's");
  os::FileHandle other = os::kNoFile;
  ASSERT_EQ(os::PosixFs().Open(dir_.File("t.dt~"), os::kModeShared, &other), 0);
  EXPECT_FALSE(PackMemoFile());
  EXPECT_EQ(Eng().ErrCode, 32);
  EXPECT_EQ(Eng().ErrText,
            "Unable to create temporary file: " + dir_.File("t.dt~") + " [PackMemoFile]");
  EXPECT_EQ(ReadFileBytes(dir_.File("t.dt~")), "someone else's");
  EXPECT_EQ(MemoBytes(), dbt_);
  os::PosixFs().Close(other);
}

}  // namespace
}  // namespace kelvane::testing

namespace kelvane::testing {
namespace {

// Packing the table packs its memo file: the memos of deleted records go,
// the live ones are renumbered, and the current record carries its new
// reference.
TEST_F(MemoPackTest, PackingTheTablePacksItsMemoFile) {
  ASSERT_TRUE(OpenTable(
      "t.dbf", {{"R1", {1}, true}, {"R2", {2}}, {"R3", {3}, true}, {"R4", {4}}},
      DbtBytes({MemoOf({"gone one"}), MemoOf({"two"}), MemoOf({"gone three"}), MemoOf({"four"})})));
  ASSERT_TRUE(Pack()) << Eng().ErrText;
  EXPECT_EQ(RecCount(), 2);
  EXPECT_EQ(StoredRefs(table_, 2, 1), (std::vector<std::string>{Right10("1"), Right10("2")}));
  std::string expect(512, '\0');
  expect += MemoOf({"two"}) + '\x1A';
  expect.resize(1024, '\0');
  expect += MemoOf({"four"}) + '\x1A' + '\x1A';
  PutLe32(expect, 0, 3);
  EXPECT_EQ(MemoBytes(), expect);
  WorkArea& a = *CurrentWorkArea();
  ASSERT_EQ(a.Dbf.RecordNo, 1);
  int32_t image_ref = 0;
  std::memcpy(&image_ref, a.Image + ImageFieldOffset(a.Dbf, 2), 4);
  EXPECT_EQ(image_ref, 1);
  Lines lines;
  ASSERT_TRUE(ReadMemoLines(image_ref, &lines));
  EXPECT_EQ(lines, (Lines{"two", ""}));
  EXPECT_FALSE(IsExclusive());  // shared again after the pack
}

}  // namespace
}  // namespace kelvane::testing
