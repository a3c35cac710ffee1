// Whole files through the OS seam: a failure at any step leaves the old
// file as it was and no scratch file, shown with the fault-injecting layer.
#include "logbook/file_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/base/engine_state.h"
#include "engine/os/fault_file_system.h"
#include "logbook/picture_folder.h"
#include "tests/support/temp_dir.h"

namespace kelvane::logbook {
namespace {

using kelvane::testing::ReadFileBytes;
using kelvane::testing::TempDir;
using kelvane::testing::WriteFileBytes;

// Any failure of stat counts as absent, not just a missing file.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

class FileOutputTest : public ::testing::Test {
 protected:
  // The fault layers are locals of a test body, so the engine's global pointer must be back on the
  // real file system before the next test, however the body was left.
  void TearDown() override { Eng().Fs = &os::PosixFs(); }
  TempDir dir_;
};

TEST_F(FileOutputTest, WritesCopiesAndReadsWholeFiles) {
  std::string path = dir_.File("out.csv");
  ASSERT_EQ(WriteWholeFile(path, "one\r\n"), 0);
  ASSERT_EQ(WriteWholeFile(path, "two\r\n"), 0);  // replaces
  EXPECT_EQ(ReadFileBytes(path), "two\r\n");
  ASSERT_EQ(CopyWholeFile(path, dir_.File("copy.csv")), 0);
  std::string bytes;
  ASSERT_EQ(ReadWholeFile(dir_.File("copy.csv"), &bytes), 0);
  EXPECT_EQ(bytes, "two\r\n");
  // The scratch file is named after the target with .part added, so the tests look for exactly
  // that name.
  EXPECT_FALSE(Exists(path + ".part"));
  EXPECT_NE(WriteWholeFile(dir_.File("no/such/dir/x"), "x"), 0);
  EXPECT_NE(CopyWholeFile(dir_.File("missing"), dir_.File("x")), 0);
  EXPECT_FALSE(Exists(dir_.File("x")));
}

// Each row makes one step of the write fail with its own code. WriteWholeFile must return that
// very code, so the caller can tell what went wrong.
TEST_F(FileOutputTest, AFailureAtAnyStepKeepsTheOldFileAndLeavesNoScratchFile) {
  const struct {
    os::FsOp op;
    uint16_t code;
    size_t partial;
  } cases[] = {{os::FsOp::kCreate, 5, 0},
               {os::FsOp::kWrite, 101, 3},
               {os::FsOp::kFlush, 29, 0},
               {os::FsOp::kClose, 6, 0},
               {os::FsOp::kRename, 5, 0}};
  std::string path = dir_.File("log.adi");
  for (const auto& c : cases) {
    // Put back each round through a plain stream, outside the engine's file layer, so every case
    // starts from the same old contents.
    WriteFileBytes(path, "old");
    os::FaultFileSystem fault(os::PosixFs());
    fault.Inject(c.op, 1, c.code, c.partial);
    Eng().Fs = &fault;
    EXPECT_EQ(WriteWholeFile(path, "new contents"), c.code);
    // Must come before the end of the round, where fault is destroyed while the engine would still
    // point to it.
    Eng().Fs = &os::PosixFs();
    EXPECT_EQ(ReadFileBytes(path), "old") << static_cast<int>(c.op);
    EXPECT_FALSE(Exists(path + ".part")) << static_cast<int>(c.op);
  }
  os::FaultFileSystem full(os::PosixFs());
  full.DiskFullAfter(4);
  Eng().Fs = &full;
  EXPECT_EQ(WriteWholeFile(path, "does not fit"), 101);
  Eng().Fs = &os::PosixFs();
  EXPECT_EQ(ReadFileBytes(path), "old");
  EXPECT_FALSE(Exists(path + ".part"));
  EXPECT_NE(WriteFailure(path, 101).find("cannot write " + path), std::string::npos);
}

// The order is command line, setting, program folder, log folder. The first two win without a look
// at the program folder, which is taken only if it exists and can be written to. The result ends
// in exactly one slash: /cmd becomes /cmd/, and /set/ stays as it is. beside_log is set only for
// the last resort.
TEST_F(FileOutputTest, PictureFolderFromCommandLineSettingProgramFolderOrBesideTheLog) {
  TempDir log, program;
  const std::string unwritable = "/proc";  // not writable, even for root
  const struct {
    PictureFolderInputs in;
    std::string dir;
    bool beside_log;
  } cases[] = {
      {{"/cmd", "/set", program.path(), log.path()}, "/cmd/", false},
      {{"", "/set/", program.path(), log.path()}, "/set/", false},
      {{"", "", program.path(), log.path()}, program.path() + "/", false},
      {{"", "", unwritable, log.path()}, log.path() + "/", true},
      {{"", "", dir_.File("gone"), log.path()}, log.path() + "/", true},
      {{"/cmd", "", unwritable, log.path()}, "/cmd/", false},
  };
  for (const auto& c : cases) {
    PictureFolder got = ChoosePictureFolder(c.in);
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.beside_log, c.beside_log) << c.dir;
  }
}

}  // namespace
}  // namespace kelvane::logbook
