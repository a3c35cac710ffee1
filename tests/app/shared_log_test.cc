// Two copies of the window on one log, in two processes: the second copy
// is this test program started again (PeerWindow.DISABLED_Serve), which
// opens the log itself and takes commands over a pipe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>

#include "app/lead_bitmap.h"
#include "tests/app/window_fixture.h"

extern char** environ;

namespace kelvane::app::testing {
namespace {

// A line protocol over two pipes to a second process.
class Peer {
 public:
  explicit Peer(const std::string& dir) {
    int to[2], from[2];
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's ends move to 3 and 4, without close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, to[0], 3);
    posix_spawn_file_actions_adddup2(&actions, from[1], 4);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=PeerWindow.DISABLED_Serve";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    env_strings.push_back("KELVANE_PEER_DIR=" + dir);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(to[0]);
    ::close(from[1]);
    out_ = to[1];
    in_ = ::fdopen(from[0], "r");
  }
  ~Peer() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (in_) std::fclose(in_);
    if (out_ >= 0) ::close(out_);
  }
  bool started() const { return pid_ > 0 && in_; }
  std::string Ask(const std::string& line) {
    std::string l = line + "\n";
    if (::write(out_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return "";
    return Receive();
  }
  std::string Receive() {
    char buf[256];
    if (!std::fgets(buf, sizeof buf, in_)) return "";
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  FILE* in_ = nullptr;
  bool waited_ = false;
};

constexpr char kInUse[] = "in use by another copy of Kelvane";

TEST_F(WindowTest, TwoCopiesOnOneLogBothKeepWorking) {
  TForm1& f = Open();
  for (const char* pic : {"A.BMP", "B.BMP", "C.BMP"}) MakePicture(pic);
  SeedCalls({"A", "B", "C"});
  Peer peer(dir_.path());
  ASSERT_TRUE(peer.started());
  ASSERT_EQ(peer.Receive(), "ready 3");

  // Delete and abort need the log for themselves: refused, record kept.
  Click(f.nextRec);
  ASSERT_EQ(Current("CALL"), "B");
  const struct {
    QPushButton* button;
    const char* question;
  } removals[] = {{f.BitBtn10, "Delete this record?"}, {f.abortEdit, "Abort this record?"}};
  for (const auto& r : removals) {
    Script({r.question, QMessageBox::Yes, {}});
    Script({kInUse, QMessageBox::Ok, {}});
    Click(r.button);
    std::vector<bool> deleted;
    std::vector<DiskRecord> disk = ReadDbf(dir_.File("vestra.dbf"), &deleted);
    ASSERT_EQ(disk.size(), 3u);
    for (bool d : deleted) EXPECT_FALSE(d) << "a record stayed marked deleted";
    EXPECT_EQ(Current("CALL"), "B");
    EXPECT_EQ(f.Label8->text(), "3");
  }

  // The other copy holds the lock of record B (as while it posts): post is
  // refused and B stays as it was.
  ASSERT_EQ(peer.Ask("lock 2"), "locked");
  f.TzEdit3->setFocus();
  QTest::keyClicks(f.TzEdit3, "bob");
  Script({kInUse, QMessageBox::Ok, {}});
  Click(f.editRec);
  EXPECT_EQ(Disk()[1]["NAME"], "");
  EXPECT_EQ(f.TzEdit3->text(), "BOB");  // the typing is kept for another try
  // Once the other copy lets go, the post goes through.
  ASSERT_EQ(peer.Ask("unlock"), "unlocked");
  Click(f.editRec);
  EXPECT_EQ(Disk()[1]["NAME"], "BOB");
  EXPECT_EQ(peer.Ask("field 2 NAME"), "BOB");  // the other copy sees the change

  // A change made by the other copy shows when the user comes back to the
  // window.
  ASSERT_EQ(peer.Ask("post 3 NAME CAROL"), "posted");
  GridModel* m = f.TzGrid1->Model();
  EXPECT_EQ(m->data(m->index(2, 1)).toString(), "");
  EndOwnDialogQuietPeriod();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&f, &activate);
  EXPECT_EQ(m->data(m->index(2, 1)).toString(), "CAROL");
  EXPECT_EQ(Current("CALL"), "B");

  // The other copy holds the append lock (as while it adds): add is
  // refused, nothing is added.
  ASSERT_EQ(peer.Ask("alock"), "locked");
  Script({kInUse, QMessageBox::Ok, {}});
  Click(f.addRec);
  EXPECT_EQ(Disk().size(), 3u);
  EXPECT_EQ(Current("CALL"), "B");
  ASSERT_EQ(peer.Ask("unlock"), "unlocked");
  Click(f.addRec);
  EXPECT_EQ(Disk().size(), 4u);
  EXPECT_EQ(peer.Ask("count"), "4");

  // With the other copy gone, delete works (the blank record goes).
  EXPECT_EQ(peer.Ask("quit"), "bye");
  EXPECT_EQ(peer.Wait(), 0);
  ASSERT_EQ(Current("CALL"), "");
  Script({"Delete this record?", QMessageBox::Yes, {}});
  Click(f.BitBtn10);
  EXPECT_EQ(Disk().size(), 3u);
  EXPECT_EQ(f.Label8->text(), "3");
}

// The picture commands write the log too: paste-and-add needs the append
// lock, find-file-name the record's lock. Held by the other copy, the
// command tells the user and leaves the log as it was.
TEST_F(WindowTest, PictureCommandsWaitForTheOtherCopysLocks) {
  TForm1& f = Open();
  for (const char* pic : {"A.BMP", "B.BMP", "OTHER.BMP"}) MakePicture(pic);
  SeedCalls({"A", "B"});
  Peer peer(dir_.path());
  ASSERT_TRUE(peer.started());
  ASSERT_EQ(peer.Receive(), "ready 2");

  // Paste and add while the other copy adds: neither the picture nor its
  // record is saved (the picture stays shown, to be added again).
  ASSERT_EQ(peer.Ask("alock"), "locked");
  QImage card(40, 30, QImage::Format_RGB32);
  card.fill(QColor(30, 160, 60));
  QApplication::clipboard()->setImage(card);
  Script({"paste the clipboard image", QMessageBox::Yes, {}});
  Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File("NEW.JPG"))});
  Script({kInUse, QMessageBox::Ok, {}});
  Click(f.CMDsAVE);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_.File("NEW.JPG"))));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir_.File("NEW.JPG.part"))));
  EXPECT_EQ(f.LEADBitmap1->PictureWidth(), 40);
  EXPECT_EQ(Disk().size(), 2u);
  ASSERT_EQ(peer.Ask("unlock"), "unlocked");

  // Find file name while the other copy holds record B: B keeps its picture.
  Log().Go(2);
  ASSERT_EQ(Current("CALL"), "B");
  ASSERT_EQ(peer.Ask("lock 2"), "locked");
  Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File("OTHER.BMP"))});
  Script({kInUse, QMessageBox::Ok, {}});
  Click(f.BitBtn6);
  EXPECT_EQ(Disk()[1]["PIXNAME"], "B.BMP");
  EXPECT_EQ(peer.Ask("field 2 PIXNAME"), "B.BMP");
  // Once it lets go, the same command goes through and both copies see it.
  ASSERT_EQ(peer.Ask("unlock"), "unlocked");
  Script({"", QMessageBox::NoButton, QString::fromStdString(dir_.File("OTHER.BMP"))});
  Click(f.BitBtn6);
  EXPECT_EQ(Disk()[1]["PIXNAME"], "OTHER.BMP");
  EXPECT_EQ(peer.Ask("field 2 PIXNAME"), "OTHER.BMP");
  EXPECT_EQ(f.Label16->text(), "OTHER.BMP");

  EXPECT_EQ(peer.Ask("quit"), "bye");
  EXPECT_EQ(peer.Wait(), 0);
}

// The second copy; runs only when started by the test above.
class PeerWindow : public WindowTest {};

TEST_F(PeerWindow, DISABLED_Serve) {
  const char* dir = std::getenv("KELVANE_PEER_DIR");
  if (!dir) GTEST_SKIP() << "started by TwoCopiesOnOneLogBothKeepWorking only";
  // Work in the first copy's directory instead of a fresh one.
  ASSERT_EQ(::chdir(dir), 0);
  Form1Options options;
  options.program_dir = QString::fromUtf8(dir);
  options.settings_file = SettingsFile();
  form_ = std::make_unique<TForm1>(options);
  SetModalAnswerer([](const ModalQuestion&) { return ModalAnswer{QMessageBox::Ok, {}}; });
  form_->show();
  QApplication::processEvents();
  FILE* in = ::fdopen(3, "r");
  FILE* out = ::fdopen(4, "w");
  ASSERT_TRUE(in && out);
  std::fprintf(out, "ready %d\n", static_cast<int>(Log().RecCount()));
  std::fflush(out);
  char line[256];
  while (std::fgets(line, sizeof line, in)) {
    std::string cmd(line);
    while (!cmd.empty() && cmd.back() == '\n') cmd.pop_back();
    std::string reply;
    int n = 0;
    char field[32] = {};
    if (std::sscanf(cmd.c_str(), "lock %d", &n) == 1) {
      Log().Go(n);
      reply = Log().RLock() ? "locked" : "refused";
    } else if (std::sscanf(cmd.c_str(), "post %d %31s", &n, field) == 2) {
      std::string value = cmd.substr(cmd.rfind(' ') + 1);
      Log().Go(n);
      if (Log().RLock()) {
        Log().SetCField(field, value);
        Log().Replace();
        Log().UnLock();
        reply = "posted";
      } else {
        reply = "refused";
      }
    } else if (cmd == "alock") {
      reply = Log().ALock() ? "locked" : "refused";
    } else if (cmd == "count") {
      reply = std::to_string(Log().RecCount());
    } else if (cmd == "unlock") {
      Log().UnLock();
      reply = "unlocked";
    } else if (std::sscanf(cmd.c_str(), "field %d %31s", &n, field) == 2) {
      Log().Go(n);
      reply = Current(field);
    } else if (cmd == "quit") {
      form_.reset();
      std::fprintf(out, "bye\n");
      std::fflush(out);
      break;
    } else {
      reply = "unknown";
    }
    std::fprintf(out, "%s\n", reply.c_str());
    std::fflush(out);
  }
  answers_.clear();
}

}  // namespace
}  // namespace kelvane::app::testing
