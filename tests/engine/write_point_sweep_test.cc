// Write-point sweeps: an operation on a table with a memo file and two
// indexes is run again and again with its k-th write, flush (of a file or a
// folder), truncate or rename failing, for every k in turn, once as a full
// disk (the failure stays) and once as an I/O error (that one call fails).
// After each failure the files are opened again through the ordinary open
// path and must hold the state before the operation or the state after it:
// the same records with the memo texts attached to the same records, a
// header that counts them, both indexes complete and in order, and no
// scratch file left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "engine/index/index_build.h"
#include "engine/index/index_check.h"
#include "engine/index/index_manager.h"
#include "engine/memo/memo_file.h"
#include "engine/memo/memo_reader.h"
#include "engine/os/dos_errors.h"
#include "engine/os/fault_file_system.h"
#include "engine/table/fields.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "tests/engine/memo/memo_fixture.h"

namespace kelvane {
namespace {

using testing::DbtBytes;
using testing::MemoOf;
using testing::MemoRow;
using testing::MemoTableBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

constexpr int kRecords = 60;  // two leaves in each index

std::string NameOf(int i) {
  const std::string n = std::to_string(100 + i).substr(1) + "K" + std::to_string(199 - i).substr(1);
  return "I" + n;  // I05K94: one index orders by it, the other by its K part
}

// What the files hold, as the ordinary open shows it.
struct TableState {
  int64_t header_count = -1;
  int32_t records = -1;
  std::vector<std::string> rows;  // deletion mark, NAME, "|", the memo's text
  bool operator==(const TableState&) const = default;
};

std::string Describe(const TableState& s) {
  std::string out =
      "header " + std::to_string(s.header_count) + ", " + std::to_string(s.records) + " records:";
  for (const std::string& r : s.rows) out += " [" + r + "]";
  return out;
}

enum class Family { kAppend, kMemoReplace, kDeleteAndPack, kReindex };

class WritePointSweep : public testing::MemoTest {
 protected:
  std::string Table() const { return dir_.File("t.dbf"); }

  // The table, its memo file (with dead space for the pack to drop) and
  // its two indexes, opened through the fault layer.
  void Build() {
    Eng().Fs = &os::PosixFs();
    CloseAll();
    std::vector<MemoRow> rows;
    std::vector<std::string> memos = {MemoOf({"dead space"})};
    for (int i = 1; i <= kRecords; ++i) {
      rows.push_back({NameOf(i), {int64_t(memos.size() + 1)}});
      memos.push_back(MemoOf({"memo for " + NameOf(i), std::string(i % 7 * 40, 'x')}));
      if (i % 9 == 0) memos.push_back(MemoOf({"an old copy"}));
    }
    WriteFileBytes(Table(), MemoTableBytes(rows));
    WriteFileBytes(dir_.File("t.dbt"), DbtBytes(memos));
    ASSERT_TRUE(USE(Table())) << Eng().ErrText;
    MakeIndex("NAME", dir_.File("n.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    MakeIndex("SUBSTR(NAME,4,3)", dir_.File("k.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    CloseAll();
    Eng().Fs = &faults_;
    Reopen();
  }

  void Reopen() {
    CloseAll();
    Eng().ErrCode = 0;
    ASSERT_TRUE(USE(Table())) << Eng().ErrText;
    Set_Index_To(dir_.File("n.ndx") + " " + dir_.File("k.ndx"));
    ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  }

  // The records moved by a pack are those marked here, before the sweep.
  void Prepare(Family f) {
    if (f != Family::kDeleteAndPack) return;
    for (int r : {2, 17, 31, 45}) {
      ASSERT_TRUE(GO(r));
      ASSERT_TRUE(RLock());
      ASSERT_TRUE(DeleteRec()) << Eng().ErrText;
      Unlock();
    }
  }

  // The operation under test; false when it reported a failure.
  bool Run(Family f) {
    switch (f) {
      case Family::kAppend: {
        if (!ALock()) return false;
        WorkArea& a = *CurrentWorkArea();
        std::string rec(a.Dbf.RecLen, ' ');
        rec.replace(1, NameOf(99).size(), NameOf(99));
        a.Dbf.RecBuf.assign(rec.begin(), rec.end());
        RecordToImage(a);
        const bool ok = Append();
        Unlock();
        return ok;
      }
      case Family::kMemoReplace: {
        if (!GO(33) || !RLock()) return false;
        const int32_t block = WriteMemoText("memo for " + NameOf(33) + " written anew");
        bool ok = Eng().ErrCode == 0 && block > 0;
        if (ok) {
          WorkArea& a = *CurrentWorkArea();
          std::string ref = std::to_string(block);
          ref.insert(0, 10 - ref.size(), ' ');
          std::copy(ref.begin(), ref.end(), a.Dbf.RecBuf.begin() + 9);
          RecordToImage(a);
          ok = Replace();
        }
        Unlock();
        return ok;
      }
      case Family::kDeleteAndPack:
        return Pack() && Eng().ErrCode == 0;
      case Family::kReindex:
        Reindex();
        return Eng().ErrCode == 0;
    }
    return false;
  }

  // Opens the files afresh and reads what they hold; checks both indexes
  // and that no scratch file is left.
  TableState Capture() {
    TableState s;
    Reopen();
    if (::testing::Test::HasFatalFailure()) return s;
    for (int slot : {1, 2}) {
      const IndexCheckReport r = CheckIndex(slot);
      std::string all;
      for (const std::string& f : r.faults) all += f + "\n";
      EXPECT_TRUE(r.ok) << "index " << slot << ":\n" << all;
    }
    const std::string bytes = ReadFileBytes(Table());
    s.header_count = testing::GetLe32(bytes, 4);
    s.records = RecCount();
    for (int r = 1; r <= s.records; ++r) {
      GO(r);
      const WorkArea& a = *CurrentWorkArea();
      const std::string rec(a.Dbf.RecBuf.begin(), a.Dbf.RecBuf.end());
      const int32_t block = std::atoi(rec.substr(9, 10).c_str());
      s.rows.push_back(rec.substr(0, 9) + "|" + (block > 0 ? ReadMemoValue(block, 4000) : ""));
    }
    std::vector<std::string> names;
    os::PosixFs().FindFiles(dir_.File("*"), &names);
    for (const std::string& n : names) {
      EXPECT_TRUE(n.find('~') == std::string::npos && n.find("$$$") == std::string::npos)
          << n << " left behind after the open";
    }
    EXPECT_EQ(s.header_count, s.records) << "the header counts every record";
    return s;
  }

  // One write point: the k-th call of `op` from the start of the operation
  // fails with `err`. The table must then be as before or as after the
  // operation, and a change reported done must not be lost.
  enum class Point { kSwept, kPastTheLast, kFailed };
  Point SweepPoint(Family f, os::FsOp op, int err, int k, const TableState& before,
                   const TableState& after) {
    const uint16_t code = os::DosErrorFromErrno(err);
    Build();
    Prepare(f);
    const int calls = faults_.Calls(op);
    // A full disk stays full (writes over what a file holds still go
    // through); an I/O error hits that one call.
    if (err == EIO) {
      faults_.Inject(op, k, code);
    } else if (op == os::FsOp::kWrite) {
      faults_.DiskFullAtWrite(k);
    } else {
      faults_.Inject(op, k, code, 0, true);
    }
    const bool ok = Run(f);
    const std::string error = ok ? "" : std::to_string(Eng().ErrCode) + " " + Eng().ErrText;
    SCOPED_TRACE("the operation reported: " + error);
    const bool fired = faults_.Calls(op) - calls >= k;
    faults_.Clear();
    const TableState now = Capture();
    if (::testing::Test::HasFailure()) return Point::kFailed;
    if (!fired) {
      EXPECT_TRUE(ok) << Eng().ErrText;
      EXPECT_EQ(now, after) << Describe(now);
      return Point::kPastTheLast;
    }
    EXPECT_TRUE(now == before || now == after) << Describe(now);
    if (now == before && before != after) {
      EXPECT_FALSE(ok) << "a change reported done was lost";
    }
    return Point::kSwept;
  }

  // Sweeps every write point of one family; returns the points swept.
  int Sweep(Family f) {
    Build();
    Prepare(f);
    const TableState before = Capture();
    Reopen();
    EXPECT_TRUE(Run(f)) << Eng().ErrText;
    const TableState after = Capture();
    if (f != Family::kReindex) EXPECT_NE(before, after);
    int points = 0;
    int per_op[4] = {};
    const os::FsOp ops[] = {os::FsOp::kWrite, os::FsOp::kFlush, os::FsOp::kTruncate,
                            os::FsOp::kRename};
    const char* op_names[] = {"write", "flush", "truncate", "rename"};
    for (int o = 0; o < 4; ++o) {
      for (const int err : {ENOSPC, EIO}) {
        for (int k = 1; k < 2000; ++k) {
          SCOPED_TRACE(std::string(op_names[o]) + " " + std::to_string(k) +
                       (err == ENOSPC ? " (disk full)" : " (I/O error)"));
          const Point p = SweepPoint(f, ops[o], err, k, before, after);
          if (p == Point::kFailed) return points;
          if (p == Point::kPastTheLast) break;
          ++points;
          ++per_op[o];
        }
      }
    }
    Eng().Fs = &os::PosixFs();
    CloseAll();
    RecordProperty("write_points", points);
    std::printf("write points swept: %d (write %d, flush %d, truncate %d, rename %d)\n", points,
                per_op[0], per_op[1], per_op[2], per_op[3]);
    return points;
  }

  os::FaultFileSystem faults_{os::PosixFs()};
};

TEST_F(WritePointSweep, AppendWithIndexes) {
  EXPECT_GT(Sweep(Family::kAppend), 8);
}

TEST_F(WritePointSweep, MemoReplace) {
  EXPECT_GT(Sweep(Family::kMemoReplace), 8);
}

TEST_F(WritePointSweep, DeleteAndPackOfATableWithMemosAndTwoIndexes) {
  EXPECT_GT(Sweep(Family::kDeleteAndPack), 60);
}

TEST_F(WritePointSweep, Reindex) {
  EXPECT_GT(Sweep(Family::kReindex), 8);
}

}  // namespace
}  // namespace kelvane
