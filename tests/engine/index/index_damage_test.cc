// Damaged index files and failing file services: every fault ends in an
// error code (222 for a damaged file), never in a crash, a read outside a
// node or an endless walk; and the integrity check names what is wrong.
// Also: the build's run-and-merge path gives the same file as the
// in-memory sort.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/index/index_build.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_search.h"
#include "engine/os/fault_file_system.h"
#include "tests/engine/index/index_fixture.h"

namespace kelvane {
namespace {

using testing::Dbf3;
using testing::IndexTest;
using testing::Pad;
using testing::PutLe;
using testing::ReadFileBytes;
using testing::Record;
using testing::WriteFileBytes;

class IndexDamageTest : public IndexTest {
 protected:
  // 30 records, key length 10 (25 per node): leaves 1 and 2, root 3.
  std::string Build() {
    Dbf3 t;
    t.fields = {{"CALL", 'C', 10}};
    for (int i = 0; i < 30; ++i)
      t.records.push_back(Record({Pad("K" + std::to_string(100 + i), 10)}));
    Open(t);
    MakeIndex("CALL", File("c.ndx"));
    EXPECT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
    return ReadFileBytes(File("c.ndx"));
  }
  // Drives every operation over the open index; returns whether any of
  // them reported an error.
  bool Exercise() {
    bool err = false;
    auto note = [&] { err = err || Eng().ErrCode != 0; };
    GoTop();
    note();
    for (int i = 0; i < 100 && !dEOF(); ++i) {
      if (!SKIP(1)) break;
    }
    note();
    GoBottom();
    note();
    SKIP(-3);
    note();
    Find("K11");
    note();
    GO(7);
    note();
    IndexCheckReport r = CheckIndex();
    err = err || !r.ok;
    return err;
  }
};

TEST_F(IndexDamageTest, DamagedFilesGiveErrorsNotCrashes) {
  const std::string good = Build();
  struct Case {
    const char* what;
    void (*damage)(std::string&);
    bool open_fails;
  } cases[] = {
      {"key length that does not fit the entry size", [](std::string& b) { b[12] = 13; }, true},
      {"no key per node", [](std::string& b) { PutLe(b, 14, 0, 2); }, true},
      {"more keys per node than fit", [](std::string& b) { PutLe(b, 14, 26, 2); }, true},
      {"key length 0", [](std::string& b) { PutLe(b, 12, 0, 2); }, true},
      {"root beyond the file", [](std::string& b) { PutLe(b, 0, 9, 4); }, true},
      {"truncated file", [](std::string& b) { b.resize(1536); }, true},
      {"cut inside a node", [](std::string& b) { b.resize(1800); }, true},
      {"root refers to itself", [](std::string& b) { PutLe(b, 3 * 512 + 4, 3, 4); }, false},
      {"leaf refers back to the root",
       [](std::string& b) {
         // Leaf 2 turned into an inner node whose child is the root.
         PutLe(b, 2 * 512 + 4, 3, 4);
       },
       false},
      {"count beyond the maximum", [](std::string& b) { PutLe(b, 512, 200, 2); }, false},
      {"child beyond the file", [](std::string& b) { PutLe(b, 3 * 512 + 4, 99, 4); }, false},
      {"child 0 in the rightmost pointer", [](std::string& b) { PutLe(b, 3 * 512 + 24, 0, 4); },
       false},
      {"record number beyond the table", [](std::string& b) { PutLe(b, 512 + 8, 9999, 4); }, false},
      {"inner key not the greatest of its child", [](std::string& b) { b[3 * 512 + 12] = 'A'; },
       false},
      {"leaf keys out of order", [](std::string& b) { b[512 + 12] = 'Z'; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    c.damage(b);
    WriteFileBytes(File("c.ndx"), b);
    Set_Index_To(File("c.ndx"));
    if (c.open_fails) {
      EXPECT_EQ(Eng().ErrCode, 222) << Eng().ErrText;
      EXPECT_FALSE(HasOpenIndexes());
      continue;
    }
    // Opening may already meet the damage (222), or a record whose key
    // is not where it belongs (212).
    if (Eng().ErrCode != 0) {
      EXPECT_TRUE(Eng().ErrCode == 222 || Eng().ErrCode == 212) << Eng().ErrText;
    }
    if (HasOpenIndexes()) {
      EXPECT_TRUE(Exercise());
    }
    CloseAllIndexes();
  }
  // A key length the records' keys do not have: 266 at open.
  std::string b = good;
  b[12] = 11;  // entry size and maximum still fit
  WriteFileBytes(File("c.ndx"), b);
  Set_Index_To(File("c.ndx"));
  EXPECT_EQ(Eng().ErrCode, 266);
  EXPECT_FALSE(HasOpenIndexes());
  // The sound file passes the same drive.
  WriteFileBytes(File("c.ndx"), good);
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0);
  EXPECT_FALSE(Exercise()) << Eng().ErrText;
}

TEST_F(IndexDamageTest, TheCheckNamesEachFault) {
  const std::string good = Build();
  struct Case {
    void (*damage)(std::string&);
    const char* fault;
  } cases[] = {
      {[](std::string& b) { b[3 * 512 + 12] = 'A'; }, "is not the greatest key"},
      {[](std::string& b) { std::swap(b[512 + 4 + 4], b[512 + 24 + 4]); }, "is indexed under"},
      {[](std::string& b) { PutLe(b, 512, 24, 2); }, "is missing from the index"},
      {[](std::string& b) { PutLe(b, 512 + 24 + 4, 1, 4); }, "more than once"},
      {[](std::string& b) {
         b += std::string(512, '\0');
         PutLe(b, 4, 5, 4);
       },
       ""},  // sound after the fix at open
      {[](std::string& b) { b[512 + 12] = 'Z'; }, "out of order"},
  };
  for (const auto& c : cases) {
    std::string b = good;
    c.damage(b);
    WriteFileBytes(File("c.ndx"), b);
    Set_Index_To(File("c.ndx"));  // may report a record it cannot find
    ASSERT_TRUE(HasOpenIndexes()) << Eng().ErrText;
    IndexCheckReport r = CheckIndex();
    std::string all;
    for (const std::string& f : r.faults) all += f + "\n";
    if (*c.fault == 0) {
      EXPECT_TRUE(r.ok) << all;
    } else {
      EXPECT_FALSE(r.ok) << c.fault;
      EXPECT_NE(all.find(c.fault), std::string::npos) << all;
    }
    CloseAllIndexes();
  }
}

// The check compares keys with the table in batches that fit the build's
// memory budget; a fault in any batch is found, a sound index passes.
TEST_F(IndexDamageTest, CheckFindsAStaleKeyInAnyBatchOfItsBudget) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 10}};
  for (int i = 0; i < 3000; ++i)
    t.records.push_back(Record({Pad("K" + std::to_string((i * 7919) % 3000), 10)}));
  Open(t);
  Eng().IndexBuildBudget = 1;  // the smallest batches: 1024 entries
  MakeIndex("CALL", File("c.ndx"));
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  IndexCheckReport r = CheckIndex();
  EXPECT_TRUE(r.ok) << (r.faults.empty() ? "" : r.faults[0]);
  EXPECT_EQ(r.keys, 3000);
  for (int rec : {3, 1500, 2999}) {
    // Another program's change that never reached the index.
    std::string b = ReadFileBytes(File("t.dbf"));
    const size_t at = size_t(t.HeaderLen() + (rec - 1) * t.RecLen() + 1);
    const std::string old = b.substr(at, 10);
    b.replace(at, 10, Pad("STALE", 10));
    WriteFileBytes(File("t.dbf"), b);
    r = CheckIndex();
    ASSERT_EQ(r.faults.size(), 1u);
    EXPECT_EQ(r.faults[0], "record " + std::to_string(rec) + " is indexed under \"" + old +
                               "\" but its key is \"STALE     \"");
    b.replace(at, 10, old);
    WriteFileBytes(File("t.dbf"), b);
  }
}

TEST_F(IndexDamageTest, AWalkOverNodesSharedBetweenSubtreesEnds) {
  // Thirty inner nodes, each of whose two children is the next node, over
  // one leaf: a walk would meet that leaf 2^30 times.
  Dbf3 t;
  t.fields = {{"CALL", 'C', 100}};
  t.records = {Record({Pad("K", 100)}), Record({Pad("K", 100)})};
  Open(t);
  MakeIndex("CALL", File("c.ndx"));
  std::string b = ReadFileBytes(File("c.ndx")).substr(0, 512);
  PutLe(b, 0, 1, 4);   // root 1
  PutLe(b, 4, 32, 4);  // next free block
  const std::string key = Pad("K", 100);
  for (int node = 1; node <= 31; ++node) {
    std::string n(512, '\0');
    PutLe(n, 0, 1, 2);
    if (node < 31) {
      PutLe(n, 4, node + 1, 4);  // entry 0's child
      std::memcpy(&n[4 + 8], key.data(), 100);
      PutLe(n, 4 + 108, node + 1, 4);  // rightmost child
    } else {
      PutLe(n, 0, 2, 2);  // the leaf: records 1 and 2
      PutLe(n, 4 + 4, 1, 4);
      std::memcpy(&n[4 + 8], key.data(), 100);
      PutLe(n, 4 + 108 + 4, 2, 4);
      std::memcpy(&n[4 + 108 + 8], key.data(), 100);
    }
    b += n;
  }
  WriteFileBytes(File("c.ndx"), b);
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  // The index engine's own steps end in 222 ...
  ASSERT_TRUE(GoTop()) << Eng().ErrText;
  int steps = 0;
  while (Eng().ErrCode == 0 && !IxSlot(1)->atEnd && steps < 100000) {
    FindNextRec();
    ++steps;
  }
  EXPECT_EQ(Eng().ErrCode, 222) << Eng().ErrText << " after " << steps;
  EXPECT_LT(steps, 100);
  // ... and so does a walk of the table engine, with an error of its own.
  GoTop();
  steps = 0;
  while (!dEOF() && Eng().ErrCode == 0 && steps < 100000) {
    SKIP(1);
    ++steps;
  }
  EXPECT_NE(Eng().ErrCode, 0);
  EXPECT_LT(steps, 100);
  EXPECT_FALSE(CheckIndex().ok);
}

std::vector<std::string> DirNames(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(IndexDamageTest, SortingOnRunsGivesTheSameFileAsSortingInMemory) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 12}, {"N", 'N', 5}};
  uint32_t x = 12345;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245u + 12345u;
    t.records.push_back(
        Record({Pad("C" + std::to_string(x % 700), 12), testing::NumText(x % 90, 5)}));
  }
  Open(t);
  for (const char* expr : {"CALL", "N", "CALL+STR(N,5)"}) {
    for (const char* options : {"", " UNIQUE"}) {
      SCOPED_TRACE(std::string(expr) + options);
      Eng().IndexBuildBudget = uint64_t{64} << 20;
      MakeIndex(expr, File("mem.ndx") + options);
      ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
      os::FaultFileSystem counting(*Eng().Fs);
      os::FileSystem* plain = Eng().Fs;
      Eng().Fs = &counting;
      Eng().IndexBuildBudget = 4096;  // a few hundred keys per run
      MakeIndex(expr, File("runs.ndx") + options);
      Eng().Fs = plain;
      ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
      EXPECT_EQ(counting.Calls(os::FsOp::kCreateUnique), 1) << "one temporary file of runs";
      std::string a = ReadFileBytes(File("mem.ndx")), b = ReadFileBytes(File("runs.ndx"));
      // The table name is the same; the bytes must be too.
      EXPECT_TRUE(a == b) << "sizes " << a.size() << " " << b.size();
    }
  }
  // The temporary file is gone.
  EXPECT_EQ(DirNames(dir_.path()), (std::vector<std::string>{"mem.ndx", "runs.ndx", "t.dbf"}));
}

TEST_F(IndexDamageTest, FailingWritesAreReported) {
  Build();
  os::FaultFileSystem faults(*Eng().Fs);
  os::FileSystem* plain = Eng().Fs;
  Eng().Fs = &faults;
  // A build whose node write fails.
  faults.Inject(os::FsOp::kWrite, 1, 29);
  MakeIndex("CALL", File("w.ndx"));
  EXPECT_EQ(Eng().ErrCode, 29);
  EXPECT_NE(Eng().ErrText.find("[MakeIndex(<...>,"), std::string::npos) << Eng().ErrText;
  faults.Clear();
  // An append whose node write fails leaves the error and no crash.
  Set_Index_To(File("c.ndx"));
  ASSERT_EQ(Eng().ErrCode, 0) << Eng().ErrText;
  WorkArea& a = *CurrentWorkArea();
  a.Dbf.RecBuf.assign(1, ' ');
  std::string k = Pad("K0", 10);
  a.Dbf.RecBuf.insert(a.Dbf.RecBuf.end(), k.begin(), k.end());
  RecordToImage(a);
  faults.Inject(os::FsOp::kWrite, 4, 29);  // record, end mark and count go to the table
  EXPECT_FALSE(Append());
  EXPECT_EQ(Eng().ErrCode, 29);
  EXPECT_NE(Eng().ErrText.find("Error writing index file"), std::string::npos) << Eng().ErrText;
  faults.Clear();
  // A failing read while walking.
  faults.Inject(os::FsOp::kRead, 1, 30, 0, true);
  GoBottom();
  EXPECT_NE(Eng().ErrCode, 0);
  faults.Clear();
  Eng().Fs = plain;
  CloseAll();
}

}  // namespace
}  // namespace kelvane
