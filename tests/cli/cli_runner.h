// Runs the real kelvane-db binary as a child process in a directory, with
// standard input from a text (a pipe-like file) or from a pseudo terminal,
// and collects its output and exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kelvane::testing {

struct CliResult {
  int status = -1;  // exit status, or -1 when the tool did not exit normally
  std::string out, err;
};

inline std::string CliPath() {
  return KELVANE_CLI_PATH;
}

// The child's environment: COUNTRY fixes the date format and separators
// (1: MM/DD/YY with "." as decimal point) unless the caller sets it.
inline void PrepareChildEnvironment(const std::vector<std::string>& env) {
  ::setenv("COUNTRY", "1", 1);
  for (const std::string& kv : env) {
    size_t eq = kv.find('=');
    ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
  }
}

inline std::vector<char*> Argv(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Runs `kelvane-db args...` in `dir` with `input` on standard input (a file,
// so not a terminal); as user `uid` when it is not -1 (the tests run as root).
inline CliResult RunCli(const std::string& dir, const std::vector<std::string>& args,
                        const std::string& input = "", const std::vector<std::string>& env = {},
                        int uid = -1) {
  static int serial = 0;
  const std::string base = dir + "/.cli" + std::to_string(++serial);
  WriteFileBytes(base + ".in", input);
  const std::string path = CliPath();
  std::vector<char*> argv = Argv(path, args);
  pid_t pid = ::fork();
  if (pid == 0) {
    PrepareChildEnvironment(env);
    int in = ::open((base + ".in").c_str(), O_RDONLY);
    int out = ::open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (uid != -1 &&
        (::setgid(static_cast<gid_t>(uid)) != 0 || ::setuid(static_cast<uid_t>(uid)) != 0))
      ::_exit(125);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  CliResult r;
  int ws = 0;
  if (pid > 0 && ::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  r.out = ReadFileBytes(base + ".out");
  r.err = ReadFileBytes(base + ".err");
  ::unlink((base + ".in").c_str());
  ::unlink((base + ".out").c_str());
  ::unlink((base + ".err").c_str());
  return r;
}

// Runs kelvane-db without arguments on a pseudo terminal, types `input`,
// then closes the terminal. Everything the tool wrote (both streams share
// the terminal) is in `out`.
inline CliResult RunCliOnTerminal(const std::string& dir, const std::string& input,
                                  const std::vector<std::string>& env = {}) {
  const std::string path = CliPath();
  std::vector<char*> argv = Argv(path, {});
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    PrepareChildEnvironment(env);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  CliResult r;
  if (pid < 0) return r;
  // No echo, so that the output holds only what the tool wrote.
  termios t;
  if (::tcgetattr(master, &t) == 0) {
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    ::tcsetattr(master, TCSANOW, &t);
  }
  std::string typed = input + "\x04";  // end of input on an empty line
  size_t sent = 0;
  char buf[4096];
  for (;;) {
    pollfd p{master, static_cast<short>(POLLIN | (sent < typed.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 20000) <= 0) break;
    if (p.revents & POLLIN) {
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      r.out.append(buf, static_cast<size_t>(n));
    } else if (p.revents & POLLOUT) {
      // one line at a time, so that the prompts interleave as for a person
      size_t end = typed.find('\n', sent);
      end = end == std::string::npos ? typed.size() : end + 1;
      ssize_t n = ::write(master, typed.data() + sent, end - sent);
      if (n > 0) sent += static_cast<size_t>(n);
    } else if (p.revents & (POLLHUP | POLLERR)) {
      break;
    }
  }
  ::close(master);
  int ws = 0;
  if (::waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
  return r;
}

// Waits for a child: its exit status, or 1000 + the signal that ended it.
inline int WaitForChild(pid_t pid) {
  int ws = 0;
  if (::waitpid(pid, &ws, 0) != pid) return -1;
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
}

// Starts kelvane-db in `dir` reading standard input from `in` and writing
// both output streams to `out`: the child's ends of two pipes made with
// O_CLOEXEC, so that no other child holds them open. The child's pid.
inline pid_t SpawnCli(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int in, int out) {
  const std::string path = CliPath();
  std::vector<char*> argv = Argv(path, args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    PrepareChildEnvironment(env);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(out);
  return pid;
}

// A kelvane-db that keeps running: commands are sent one line at a time
// through a pipe and its output is read as it comes, so that a test can
// wait for a command to be reported done and then end the tool by a signal.
class LiveCli {
 public:
  explicit LiveCli(const std::string& dir, const std::vector<std::string>& env = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = SpawnCli(dir, {}, env, in[0], out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LiveCli() {
    if (to_ >= 0) ::close(to_);
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (from_ >= 0) ::close(from_);
  }

  void Send(const std::string& line) {
    const std::string l = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(to_, l.data(), l.size());
  }
  // Reads until `text` has appeared in the output (true) or the tool ended
  // or 20 seconds passed (false).
  bool WaitFor(const std::string& text) {
    char buf[4096];
    while (out_.find(text, seen_) == std::string::npos) {
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return false;
      ssize_t n = ::read(from_, buf, sizeof buf);
      if (n <= 0) return false;
      out_.append(buf, static_cast<size_t>(n));
    }
    seen_ = out_.find(text, seen_) + text.size();
    return true;
  }
  void Signal(int sig) { ::kill(pid_, sig); }
  void CloseInput() {
    ::close(to_);
    to_ = -1;
  }
  // The exit status, or 1000 + the signal that ended the tool.
  int Wait() {
    if (status_ != kRunning) return status_;
    status_ = WaitForChild(pid_);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(from_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
    return status_;
  }
  const std::string& out() const { return out_; }
  pid_t pid() const { return pid_; }

 private:
  static constexpr int kRunning = -2;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int status_ = kRunning;
  std::string out_;
  size_t seen_ = 0;
};

}  // namespace kelvane::testing
