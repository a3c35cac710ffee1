// Walks of kelvane-db over a shared table (the tool's own way of opening
// tables): COUNT in index order holds the read lock across batches of
// records instead of taking it for every SKIP, a walk in record order asks
// for the file size only at its end, a LIST whose output blocks never keeps
// another program's index change waiting, a long COUNT in index order lets
// a writer in between its leases, and a batch of SEEKs (as arguments, or as
// lines from a file, a pipe or a terminal) shares short read leases that
// let a writer in. The system calls are counted with
// strace on the real binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/cli/cli_test_names.h"
#include "tests/engine/table/dbf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kelvane {
namespace {

using namespace cli_tests;

using testing::LiveCli;

// A table of `n` records whose CALL keys come in an order unlike record order.
std::string TableBytes(int n) {
  Dbf3 t;
  t.fields = {{"CALL", 'C', 8}};
  for (int i = 0; i < n; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, "K%06d ", int((int64_t{i} * 7919) % n));
    t.records.push_back(Record({b}));
  }
  return t.Bytes();
}

struct Traced {
  int status = -1;
  std::string out, trace;
};

// How the commands reach kelvane-db: as its arguments, or as lines of its
// standard input from a file, a pipe or a terminal (the line editor).
enum class Feed { kArguments, kFile, kPipe, kTerminal };

std::string FeedName(const ::testing::TestParamInfo<Feed>& info) {
  static const char* const kNames[] = {"Arguments", "File", "Pipe", "Terminal"};
  return kNames[int(info.param)];
}

std::string Lines(const std::vector<std::string>& commands) {
  std::string text;
  for (const std::string& c : commands) text += c + "\n";
  return text;
}

// Writes `text` into `fd` from a process of its own (a pipe takes only so
// much at once), then closes it.
pid_t Feeder(int fd, const std::string& text) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
      if (n <= 0) ::_exit(1);
      at += size_t(n);
    }
    ::_exit(0);
  }
  ::close(fd);
  return pid;
}

// Runs kelvane-db with `commands` under strace, tracing `calls`. On a
// terminal all of its output (both streams) is in `out`.
Traced RunTraced(const std::string& dir, const std::string& calls,
                 const std::vector<std::string>& commands, Feed feed = Feed::kArguments) {
  const std::string out = dir + "/.traced.out", trace = dir + "/.traced.trace",
                    in = dir + "/.traced.in";
  std::vector<std::string> argv_s = {"strace",         "-f", "-qq", "-e",
                                     "trace=" + calls, "-o", trace, testing::CliPath()};
  if (feed == Feed::kArguments) argv_s.insert(argv_s.end(), commands.begin(), commands.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  WriteFileBytes(in, Lines(commands));
  int pipe_fds[2] = {-1, -1};
  if (feed == Feed::kPipe && ::pipe(pipe_fds) != 0) return {};
  int master = -1;
  const pid_t pid =
      feed == Feed::kTerminal ? ::forkpty(&master, nullptr, nullptr, nullptr) : ::fork();
  if (pid == 0) {
    testing::PrepareChildEnvironment({"ASAN_OPTIONS=detect_leaks=0"});  // LSan cannot run traced
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (feed != Feed::kTerminal) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 1);
    }
    if (feed == Feed::kFile) {
      int fd = ::open(in.c_str(), O_RDONLY);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, 0);
    }
    if (feed == Feed::kPipe) {
      ::dup2(pipe_fds[0], 0);
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
    }
    ::execvp("strace", argv.data());
    ::_exit(127);
  }
  Traced r;
  pid_t feeder = -1;
  if (feed == Feed::kPipe) {
    ::close(pipe_fds[0]);
    feeder = Feeder(pipe_fds[1], Lines(commands));
  }
  if (feed == Feed::kTerminal && pid > 0) {
    // Everything typed ahead at once (it fits the terminal's input buffer),
    // as a paste would; then the end of input.
    termios t;
    if (::tcgetattr(master, &t) == 0) {
      t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(master, TCSANOW, &t);
    }
    const std::string typed = Lines(commands) + "\x04";
    if (::write(master, typed.data(), typed.size()) == ssize_t(typed.size())) {
      char buf[4096];
      pollfd p{master, POLLIN, 0};
      // Read until the tool ends (a minute at most, should it hang).
      for (ssize_t n; ::poll(&p, 1, 60000) == 1 && (n = ::read(master, buf, sizeof buf)) > 0;)
        r.out.append(buf, size_t(n));
    }
    ::close(master);
    ::kill(pid, SIGKILL);  // a tool still running failed the test already
  }
  int ws = 0;
  if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  if (feeder > 0) ::waitpid(feeder, nullptr, 0);
  if (feed != Feed::kTerminal) r.out = ReadFileBytes(out);
  r.trace = ReadFileBytes(trace);
  return r;
}

// Starts kelvane-db in `dir` with its output into the pipe `pipe_fds`, whose
// writing end it closes here, and its input from `in_fd` unless that is -1
// (closed here too); the caller reads and waits for the child.
pid_t StartCli(const std::string& dir, const std::vector<std::string>& args, const int pipe_fds[2],
               int in_fd = -1) {
  const std::string cli = testing::CliPath();
  std::vector<char*> argv = testing::Argv(cli, args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    testing::PrepareChildEnvironment({});
    ::close(pipe_fds[0]);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(pipe_fds[1], 1);
    if (in_fd >= 0) ::dup2(in_fd, 0);
    ::execv(cli.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  if (in_fd >= 0) ::close(in_fd);
  return pid;
}

// Reads from `fd` into `out` until `text` has come; false when the other
// end closed before.
bool ReadUntil(int fd, const std::string& text, std::string* out) {
  char buf[65536];
  while (out->find(text) == std::string::npos) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out->append(buf, size_t(n));
  }
  return true;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SharedWalkTest : public ::testing::Test {
 protected:
  static constexpr int kRecords = 3000;
  void SetUp() override {
    WriteFileBytes(dir_.File("log.dbf"), TableBytes(kRecords));
    ASSERT_EQ(RunCli(dir_.path(), {"USE log", "INDEX ON CALL TO call"}).status, 0);
  }
  TempDir dir_;
};

TEST_F(SharedWalkTest, CountInIndexOrderWritesTheSemaphoreFileOncePerBatch) {
  Traced r = RunTraced(dir_.path(), "pwrite64", {"USE log INDEX call", "COUNT"});
  ASSERT_EQ(r.status, 0) << r.trace.substr(0, 2000);
  EXPECT_EQ(r.out, std::to_string(kRecords) + "\n");
  // A read-only walk writes nothing but the reader count: twice for every
  // batch of records, where it once was twice a record.
  const size_t writes = Occurrences(r.trace, "pwrite64(");
  EXPECT_LT(writes, size_t{kRecords / 20}) << writes << " writes";
  EXPECT_GT(writes, 0u) << "the reader is still counted";
}

TEST_F(SharedWalkTest, WalkInRecordOrderAsksForTheFileSizeAtItsEndOnly) {
  Traced r = RunTraced(dir_.path(), "%fstat", {"USE log", "COUNT"});
  ASSERT_EQ(r.status, 0) << r.trace.substr(0, 2000);
  EXPECT_EQ(r.out, std::to_string(kRecords) + "\n");
  const size_t sizes = Occurrences(r.trace, "stat");
  EXPECT_LT(sizes, size_t{kRecords / 20}) << sizes << " size queries";
}

TEST_F(SharedWalkTest, ListInIndexOrderKeepsTheKeyOrderAcrossBatches) {
  CliResult r = RunCli(dir_.path(), {"--csv", "USE log INDEX call", "LIST CALL"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = r.out.substr(at, nl - at);
    lines.push_back(line.substr(line.rfind(',') + 1));  // the key after record number and mark
  }
  ASSERT_EQ(lines.size(), size_t{kRecords} + 1) << "the header and every record";
  EXPECT_TRUE(std::is_sorted(lines.begin() + 1, lines.end()));
  EXPECT_EQ(std::adjacent_find(lines.begin() + 1, lines.end()), lines.end()) << "no record twice";
}

// A table open EXCLUSIVE keeps the index's upper nodes in memory: a seek
// reads its leaf and its record, not the whole path from the root.
TEST_F(SharedWalkTest, ExclusiveSeeksReadCachedUpperNodes) {
  std::vector<std::string> args = {"USE log INDEX call EXCLUSIVE"};
  constexpr int kSeeks = 200;
  for (int i = 0; i < kSeeks; ++i) {
    char b[32];
    std::snprintf(b, sizeof b, "SEEK \"K%06d\"", (i * 37) % kRecords);
    args.push_back(b);
  }
  CliResult check = RunCli(dir_.path(), {"USE log INDEX call", "CHECK INDEX"});
  ASSERT_NE(check.out.find("depth 3"), std::string::npos) << check.out;
  Traced r = RunTraced(dir_.path(), "pread64", args);
  ASSERT_EQ(r.status, 0) << r.trace.substr(0, 2000);
  EXPECT_EQ(r.out.find("Not found"), std::string::npos) << r.out;
  // Without the cache a seek reads three nodes and the record.
  const size_t reads = Occurrences(r.trace, "pread64(");
  EXPECT_LT(reads, size_t{kSeeks} * 16 / 5) << reads << " reads for " << kSeeks << " seeks";
}

// A batch of SEEKs "K000000", "K000037", ...: every key is in the table.
std::vector<std::string> SeekBatch(int seeks, int records) {
  std::vector<std::string> args = {"USE log INDEX call"};
  for (int i = 0; i < seeks; ++i) {
    char b[32];
    std::snprintf(b, sizeof b, "SEEK \"K%06d\"", (i * 37) % records);
    args.push_back(b);
  }
  return args;
}

class SharedSeekFeedTest : public SharedWalkTest, public ::testing::WithParamInterface<Feed> {};

// Consecutive SEEKs in shared use run inside one read lock: the reader is
// counted and uncounted once for a run of look-ups, not for each, whether
// they come as arguments or as lines that are there already (a file, a
// pipe, a paste at the terminal).
TEST_P(SharedSeekFeedTest, SharedSeeksOfABatchCountTheReaderOncePerLease) {
  // Typed ahead on a terminal, the lines must fit its input buffer.
  const int seeks = GetParam() == Feed::kTerminal ? 200 : 400;
  Traced r = RunTraced(dir_.path(), "pwrite64", SeekBatch(seeks, kRecords), GetParam());
  ASSERT_EQ(r.status, 0) << r.out << r.trace.substr(0, 2000);
  EXPECT_EQ(r.out.find("Not found"), std::string::npos) << r.out;
  const size_t writes = Occurrences(r.trace, "pwrite64(");
  // A lease for each SEEK writes twice a SEEK. The line editor runs slowly
  // when traced, and a lease also ends after a few timer ticks: at the
  // terminal, less than one write a SEEK is the mark.
  const size_t bound = size_t(GetParam() == Feed::kTerminal ? seeks : seeks / 10);
  EXPECT_LT(writes, bound) << writes << " writes of the semaphore file";
  EXPECT_GT(writes, 0u) << "the reader is still counted";
}
INSTANTIATE_TEST_SUITE_P(Feeds, SharedSeekFeedTest,
                         ::testing::Values(Feed::kArguments, Feed::kFile, Feed::kPipe,
                                           Feed::kTerminal),
                         FeedName);

// A long batch of SEEKs beside another kelvane-db that adds a key: the
// writer gets the index lock between two leases while the batch still
// runs, and the batch's last SEEK, after the writer, finds the new key (no
// node read before the change is trusted after it). The same whether the
// SEEKs come as arguments or through a pipe.
class SeekBatchBesideAWriterTest : public SharedSeekFeedTest {};
TEST_P(SeekBatchBesideAWriterTest, WriterGetsInBetweenTheLeasesOfASeekBatch) {
  constexpr int kBatchSeeks = 15000;  // a few seconds, many leases
  std::vector<std::string> commands = SeekBatch(kBatchSeeks, kRecords);
  commands.insert(commands.begin() + 1, "? \"go\"");
  commands.push_back("SEEK \"ZZNEW\"");
  commands.push_back("FOUND");
  int pipe_fds[2], in_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t reader = -1, feeder = -1;
  if (GetParam() == Feed::kPipe) {
    ASSERT_EQ(::pipe(in_fds), 0);
    feeder = Feeder(in_fds[1], Lines(commands));
    reader = StartCli(dir_.path(), {}, pipe_fds, in_fds[0]);
  } else {
    reader = StartCli(dir_.path(), commands, pipe_fds);
  }
  std::string out;
  ASSERT_TRUE(ReadUntil(pipe_fds[0], "go\n", &out)) << "the reader ended before its seeks";
  char buf[65536];
  const auto t0 = std::chrono::steady_clock::now();
  CliResult w =
      RunCli(dir_.path(), {"USE log INDEX call", "APPEND BLANK", "REPLACE CALL WITH \"ZZNEW\""});
  const auto waited = std::chrono::steady_clock::now() - t0;
  int ws = 0;
  const bool reader_still_running = ::waitpid(reader, &ws, WNOHANG) == 0;
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_TRUE(reader_still_running) << "the writer waited for the whole batch of seeks";
  EXPECT_LT(waited, std::chrono::seconds(10));
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  ::close(pipe_fds[0]);
  if (reader_still_running) {
    ASSERT_EQ(::waitpid(reader, &ws, 0), reader);
  }
  if (feeder > 0) ::waitpid(feeder, nullptr, 0);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  EXPECT_EQ(out, "go\n.T.\n") << "the last SEEK, after the writer, finds the new key";
}
INSTANTIATE_TEST_SUITE_P(Feeds, SeekBatchBesideAWriterTest,
                         ::testing::Values(Feed::kArguments, Feed::kPipe), FeedName);

// Whether process `pid` is blocked reading its standard input.
bool WaitingForInput(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, fd;
  f >> number >> fd;
  return number == "0" && fd == "0x0";
}

// The read calls process `pid` has made so far (of any file).
uint64_t ReadCalls(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  uint64_t value = 0;
  while (f >> key >> value) {
    if (key == "syscr:") return value;
  }
  return 0;
}

// Waits (20 seconds at most) until `done` holds.
template <class Done>
bool Eventually(Done done) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) return false;
    ::usleep(1000);
  }
  return true;
}

// A SEEK read from a pipe with no further line there yet: the tool gives
// the read lease back before it waits for the next line, so that no index
// change of another program waits for input that may be long in coming.
TEST_F(SharedWalkTest, NoLeaseSpansTheWaitForTheNextInputLine) {
  LiveCli cli(dir_.path());
  cli.Send("USE log INDEX call");
  cli.Send("? \"opened\"");
  ASSERT_TRUE(cli.WaitFor("opened"));
  ASSERT_TRUE(Eventually([&] { return WaitingForInput(cli.pid()); }));
  const uint64_t before = ReadCalls(cli.pid());
  cli.Send("SEEK \"K000001\"");
  // Its line, the semaphore record, the index and the record read, and the
  // tool waiting for input again.
  ASSERT_TRUE(
      Eventually([&] { return ReadCalls(cli.pid()) >= before + 4 && WaitingForInput(cli.pid()); }));
  ASSERT_EQ(ReadFileBytes(dir_.File("log.@s@")).substr(1, 1), std::string(1, '\0'))
      << "the tool is still counted among the readers";
  CliResult w = RunCli(dir_.path(), {"USE log INDEX call", "GO 5", "REPLACE CALL WITH \"A00000\""});
  EXPECT_EQ(w.status, 0) << w.err;
  cli.Send("FOUND");
  EXPECT_TRUE(cli.WaitFor(".T."));
  cli.CloseInput();
  EXPECT_EQ(cli.Wait(), 0) << cli.out();
}

// A large table's COUNT in index order, in one or in two other kelvane-db
// at once, beside a kelvane-db that adds a key: each walk gives its read
// lock back at the end of every lease and stays out while the writer waits
// (so two walks line up behind it instead of taking turns that never leave
// the index without a reader), and the writer's change is done while the
// walks still run; the table and index stay sound.
class LongWalkBesideAWriterTest : public ::testing::TestWithParam<int> {
 protected:
  static constexpr int kRecords = 300000;  // seconds of walking, many leases
  // The table and its index are built once; every case starts from a copy.
  static void SetUpTestSuite() {
    built_ = new TempDir;
    WriteFileBytes(built_->File("log.dbf"), TableBytes(kRecords));
    ASSERT_EQ(RunCli(built_->path(), {"USE log", "INDEX ON CALL TO call"}).status, 0);
  }
  static void TearDownTestSuite() {
    delete built_;
    built_ = nullptr;
  }
  void SetUp() override {
    for (const char* f : {"log.dbf", "call.ndx"})
      WriteFileBytes(dir_.File(f), ReadFileBytes(built_->File(f)));
  }
  static TempDir* built_;
  TempDir dir_;
};
TempDir* LongWalkBesideAWriterTest::built_ = nullptr;

TEST_P(LongWalkBesideAWriterTest, WriterGetsInWhileOtherProgramsCountInIndexOrder) {
  const std::string dir = dir_.path();
  struct Walker {
    int from = -1;
    pid_t pid = -1;
    std::string out;
  };
  std::vector<Walker> walkers(static_cast<size_t>(GetParam()));
  for (Walker& r : walkers) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    r.from = pipe_fds[0];
    r.pid = StartCli(dir, {"USE log INDEX call", "? \"go\"", "COUNT", "? \"done\""}, pipe_fds);
  }
  for (Walker& r : walkers) {
    ASSERT_TRUE(ReadUntil(r.from, "go\n", &r.out)) << "a walker ended before its walk";
  }
  CliResult w = RunCli(dir, {"USE log INDEX call", "APPEND BLANK", "REPLACE CALL WITH \"ZZNEW\""});
  EXPECT_EQ(w.status, 0) << w.err;
  char buf[4096];
  for (Walker& r : walkers) {
    // What the walker wrote meanwhile: its COUNT must not have ended yet.
    pollfd p{r.from, POLLIN, 0};
    while (::poll(&p, 1, 0) == 1) {
      const ssize_t n = ::read(r.from, buf, sizeof buf);
      if (n <= 0) break;
      r.out.append(buf, size_t(n));
    }
    EXPECT_EQ(r.out, "go\n") << "the writer waited for the whole walk";
  }
  for (Walker& r : walkers) {
    for (ssize_t n; (n = ::read(r.from, buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
    ::close(r.from);
    int ws = 0;
    ASSERT_EQ(::waitpid(r.pid, &ws, 0), r.pid);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    // The walk counted the new record or not, depending on where it was.
    EXPECT_TRUE(r.out == "go\n" + std::to_string(kRecords) + "\ndone\n" ||
                r.out == "go\n" + std::to_string(kRecords + 1) + "\ndone\n")
        << r.out;
  }
  CliResult after = RunCli(dir, {"USE log INDEX call", "CHECK INDEX", "SET ORDER TO 0", "COUNT"});
  EXPECT_EQ(after.status, 0) << after.out << after.err;
  EXPECT_NE(after.out.find(std::to_string(kRecords + 1) + "\n"), std::string::npos) << after.out;
}
INSTANTIATE_TEST_SUITE_P(Walkers, LongWalkBesideAWriterTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Walkers";
                         });

// Reads of one index file (by its name) in a traced run.
size_t ReadsOf(const Traced& r, const std::string& file) {
  const size_t open = r.trace.find(file + "\", O_RDWR");
  if (open == std::string::npos) return 0;
  const size_t eq = r.trace.find("= ", open);
  const std::string fd = r.trace.substr(eq + 2, r.trace.find('\n', eq) - eq - 2);
  return Occurrences(r.trace, "pread64(" + fd + ",");
}

// A key change descends once to the record's entry (to find the old key)
// and once to where the new key goes; an append once. Counted on the
// second index, which has no node cache.
TEST_F(SharedWalkTest, AppendAndReplaceDescendOncePerKeyChange) {
  ASSERT_EQ(RunCli(dir_.path(), {"USE log", "INDEX ON CALL + 'X' TO second"}).status, 0);
  CliResult check = RunCli(dir_.path(), {"USE log INDEX second", "CHECK INDEX"});
  ASSERT_NE(check.out.find("depth 3"), std::string::npos) << check.out;
  std::vector<std::string> commands = {"USE log INDEX call, second", "APPEND BLANK"};
  std::vector<size_t> reads;
  // The first blank key splits the full leftmost leaf; the second blank and
  // the change to a key beside it find room there.
  for (const char* next : {"APPEND BLANK", "REPLACE CALL WITH \"       1\"", ""}) {
    Traced r = RunTraced(dir_.path(), "pread64,openat", commands);
    ASSERT_EQ(r.status, 0) << r.out;
    reads.push_back(ReadsOf(r, "second.ndx"));
    commands.push_back(next);
    // Every traced run starts from the table as it was.
    WriteFileBytes(dir_.File("log.dbf"), TableBytes(kRecords));
    ASSERT_EQ(
        RunCli(dir_.path(), {"USE log", "INDEX ON CALL TO call", "INDEX ON CALL + 'X' TO second"})
            .status,
        0);
  }
  EXPECT_LE(reads[1] - reads[0], 4u) << "APPEND BLANK: the anchor and one descent of three nodes";
  EXPECT_LE(reads[2] - reads[1], 6u) << "REPLACE: two descents of three nodes";
}

// LIST writes into a pipe that nobody reads, so it blocks on its output;
// meanwhile another kelvane-db changes a key under the index lock, which it
// gets only while no reader is counted.
TEST_F(SharedWalkTest, BlockedListOutputDoesNotHoldBackAnotherProgramsIndexChange) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // Lines long enough that the whole list does not fit into the pipe.
  std::vector<std::string> args = {"USE log INDEX call",
                                   "LIST CALL, CALL + CALL + CALL + CALL + CALL"};
  const pid_t lister = StartCli(dir_.path(), args, pipe_fds);
  // Wait until the pipe is full: the lister is then stuck in its output.
  const auto start = std::chrono::steady_clock::now();
  for (int queued = 0; queued < 60000;) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    ::usleep(20000);
    ASSERT_EQ(::ioctl(pipe_fds[0], FIONREAD, &queued), 0);
  }
  ::usleep(200000);
  const auto t0 = std::chrono::steady_clock::now();
  CliResult w = RunCli(dir_.path(), {"USE log INDEX call", "GO 5", "REPLACE CALL WITH \"A00000\""});
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(w.status, 0) << w.err;
  EXPECT_LT(waited, std::chrono::seconds(30)) << "the change waited for the blocked reader";
  // Drain the lister and let it finish.
  std::string rest;
  char buf[65536];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) rest.append(buf, size_t(n));
  ::close(pipe_fds[0]);
  int ws = 0;
  ASSERT_EQ(::waitpid(lister, &ws, 0), lister);
  EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
  EXPECT_EQ(RunCli(dir_.path(), {"USE log INDEX call", "CHECK INDEX"}).status, 0);
}

}  // namespace
}  // namespace kelvane
