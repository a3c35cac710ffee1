// Paste and add writes the picture and its record as one step: a failure
// at any point, injected through the engine's fault-injecting file layer,
// leaves neither a record without its picture nor a stray picture file.
#include <QClipboard>
#include <QDir>
#include <set>

#include "engine/os/fault_file_system.h"
#include "tests/app/window_fixture.h"

namespace kelvane::app::testing {
namespace {

using os::FileHandle;

// Sends the calls on files whose path holds `pattern` through the
// fault-injecting layer and every other call straight to the system, so a
// fault hits the picture (or the log) and nothing the window does besides.
class RoutedFaults final : public os::FileSystem {
 public:
  // A path matches when `pattern` occurs anywhere in it, directories included, and case counts:
  // "NEW.JPG" catches "/tmp/x/NEW.JPG" but not "new.jpg".
  explicit RoutedFaults(std::string pattern) : pattern_(std::move(pattern)) {}
  // Public so that a test can arm faults on it directly; unmatched calls bypass it and so cannot
  // use up a fault.
  os::FaultFileSystem fault{os::PosixFs()};

  // The inner call runs before the body of Track, so `*out` already holds the new handle when
  // Track records it.
  uint16_t Open(const std::string& p, uint8_t mode, FileHandle* out) override {
    return Track(p, out, For(p).Open(p, mode, out));
  }
  uint16_t Create(const std::string& p, FileHandle* out) override {
    return Track(p, out, For(p).Create(p, out));
  }
  // The name is chosen during the call, so there is no path to match beforehand. The handle is not
  // tracked, and later calls on it go straight to the system.
  uint16_t CreateUnique(const std::string& dir, std::string* p, FileHandle* out) override {
    return os::PosixFs().CreateUnique(dir, p, out);
  }
  // The layer is looked up before the erase, since For(h) reads `routed_`; the other way round, a
  // routed file would be closed behind the fault layer's back. Erasing matters because the system
  // may hand the same handle value to an unrelated file later.
  uint16_t Close(FileHandle h) override {
    os::FileSystem& fs = For(h);
    routed_.erase(h);
    return fs.Close(h);
  }
  uint16_t ReadAt(FileHandle h, uint64_t o, void* b, size_t n, size_t* d) override {
    return For(h).ReadAt(h, o, b, n, d);
  }
  uint16_t WriteAt(FileHandle h, uint64_t o, const void* b, size_t n) override {
    return For(h).WriteAt(h, o, b, n);
  }
  uint16_t Size(FileHandle h, uint64_t* s) override { return For(h).Size(h, s); }
  uint16_t Truncate(FileHandle h, uint64_t s) override { return For(h).Truncate(h, s); }
  uint16_t Flush(FileHandle h) override { return For(h).Flush(h); }
  uint16_t LockRange(FileHandle h, uint64_t o, uint64_t l, bool x) override {
    return For(h).LockRange(h, o, l, x);
  }
  uint16_t UnlockRange(FileHandle h, uint64_t o, uint64_t l) override {
    return For(h).UnlockRange(h, o, l);
  }
  uint16_t Remove(const std::string& p) override { return For(p).Remove(p); }
  // The source name alone decides the route: a rename from a name without the pattern to one that
  // has it misses the fault layer.
  uint16_t Rename(const std::string& from, const std::string& to) override {
    return For(from).Rename(from, to);
  }
  bool Exists(const std::string& p) override { return os::PosixFs().Exists(p); }
  uint16_t FindFiles(const std::string& p, std::vector<std::string>* n) override {
    return os::PosixFs().FindFiles(p, n);
  }
  uint16_t FreeSpace(const std::string& p, uint64_t* b) override {
    return os::PosixFs().FreeSpace(p, b);
  }
  uint16_t CurrentDirectory(std::string* d) override { return os::PosixFs().CurrentDirectory(d); }
  uint32_t Ticks() override { return os::PosixFs().Ticks(); }
  os::CivilDate Today() override { return os::PosixFs().Today(); }
  std::string GetEnv(const std::string& name) override { return os::PosixFs().GetEnv(name); }
  void Sleep(uint32_t ms) override { os::PosixFs().Sleep(ms); }

 private:
  bool Matches(const std::string& p) const { return p.find(pattern_) != std::string::npos; }
  os::FileSystem& For(const std::string& p) {
    return Matches(p) ? static_cast<os::FileSystem&>(fault) : os::PosixFs();
  }
  os::FileSystem& For(FileHandle h) {
    return routed_.count(h) ? static_cast<os::FileSystem&>(fault) : os::PosixFs();
  }
  // A failed call records nothing, so `*out` is read only after success.
  uint16_t Track(const std::string& p, FileHandle* out, uint16_t rc) {
    if (rc == 0 && Matches(p)) routed_.insert(*out);
    return rc;
  }
  std::string pattern_;
  // Handles opened on matching paths and not yet closed. Calls that carry no path find their layer
  // through this set.
  std::set<FileHandle> routed_;
};

class PictureRecordTest : public WindowTest {
 protected:
  void TearDown() override {
    // The engine holds a bare pointer, and a test's RoutedFaults is a local that is gone by now,
    // so the system layer goes back before the base class cleans up.
    Eng().Fs = &os::PosixFs();
    WindowTest::TearDown();
  }
  // The files of the picture folder other than the log's own.
  QStringList PictureFiles() {
    QStringList files = QDir(QString::fromStdString(dir_.path())).entryList(QDir::Files);
    // The log's files are told apart by prefix in any case, so a test picture whose name starts
    // with "vestra" or "call" would drop out of the list unnoticed.
    files.removeIf([](const QString& f) {
      return f.startsWith("vestra", Qt::CaseInsensitive) ||
             f.startsWith("call", Qt::CaseInsensitive);
    });
    return files;
  }
  // The replies are scripted before the click because the click itself brings up the dialogs: the
  // paste question, then the file name, then the error box when `fails` is set.
  void PasteAndAdd(const std::string& file, bool fails = false) {
    QImage card(100, 60, QImage::Format_RGB32);
    card.fill(QColor(40, 160, 40));
    QApplication::clipboard()->setImage(card);
    Script({"Do you want to paste the clipboard image", QMessageBox::Yes, {}});
    Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File(file))});
    if (fails) Script({"Error Saving Image File", QMessageBox::Ok, {}});
    Click(F().CMDsAVE);
  }
};

TEST_F(PictureRecordTest, AddedPictureCarriesItsNameAndNoScratchFileStays) {
  Open();
  Seed({{"CALL", "K1"}});
  PasteAndAdd("NEW.JPG");
  // Comparing the whole list, not just looking for NEW.JPG, is what catches a leftover scratch
  // file.
  EXPECT_EQ(PictureFiles(), QStringList{"NEW.JPG"});
  ASSERT_EQ(Disk().size(), 2u);
  EXPECT_EQ(Disk()[1]["PIXNAME"], "NEW.JPG");
}

TEST_F(PictureRecordTest, AFailureAtAnyStepLeavesNeitherRecordNorPicture) {
  const struct {
    const char* what;
    std::function<void(os::FaultFileSystem&)> inject;
    const char* files;  // the files the fault hits
    bool halts;         // an engine error: shown, which ends the program
  } cases[] = {
      {"picture file refused", [](auto& f) { f.Inject(os::FsOp::kCreate, 1, 5); }, "NEW.JPG",
       false},
      {"picture write stops part way", [](auto& f) { f.Inject(os::FsOp::kWrite, 1, 101, 10); },
       "NEW.JPG", false},
      {"disk full while writing the picture", [](auto& f) { f.DiskFullAfter(200); }, "NEW.JPG",
       false},
      {"picture not made durable", [](auto& f) { f.Inject(os::FsOp::kFlush, 1, 29); }, "NEW.JPG",
       false},
      {"picture does not take its name", [](auto& f) { f.Inject(os::FsOp::kRename, 1, 5); },
       "NEW.JPG", false},
      {"the record's append fails", [](auto& f) { f.Inject(os::FsOp::kWrite, 1, 29, 0, true); },
       "vestra", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form_.reset();
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    std::remove(dir_.File("vestra.dbf").c_str());
    std::remove(dir_.File("call.ndx").c_str());
    // A new layer for each case, so no armed fault carries over from the one before.
    RoutedFaults faults(c.files);
    // Installed before the window opens: a log handle opened earlier would not be in `routed_`,
    // and the "vestra" case would never see its write.
    Eng().Fs = &faults;
    Open();
    Seed({{"CALL", "K1"}, {"CAT", "YL"}});
    // Armed after Seed, whose own writes to the log could otherwise trip the fault meant for the
    // append.
    c.inject(faults.fault);
    PasteAndAdd("NEW.JPG", true);
    // The window goes first, while `faults` is still installed and alive, so files it has open are
    // closed through the layer that opened them.
    form_.reset();
    Eng().Fs = &os::PosixFs();
    if (c.halts) {
      EXPECT_FALSE(halt_log_.empty());
      halt_log_.clear();
    }
    EXPECT_EQ(PictureFiles(), QStringList{});
    std::vector<bool> deleted;
    std::vector<DiskRecord> disk = ReadDbf(dir_.File("vestra.dbf"), &deleted);
    // A record marked deleted counts as absent, so an append that was taken back passes: K1 plus
    // one deleted row gives two records on disk but `live` is 1.
    int live = 0;
    for (size_t i = 0; i < disk.size(); ++i)
      if (!deleted[i]) {
        ++live;
        EXPECT_EQ(disk[i]["CALL"], "K1");
      }
    EXPECT_EQ(live, 1);
  }
}

}  // namespace
}  // namespace kelvane::app::testing
