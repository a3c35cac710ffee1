// A running kelvane-db for the kill test: commands go in through a pipe,
// its output (both streams) comes back through another, read without
// blocking so that one loop can serve several tools and kill them at any
// moment. The pipes are closed in every other child, so that the end of a
// tool is seen as the end of its output.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"

namespace kelvane::testing::crash {

class Tool {
 public:
  explicit Tool(const std::string& dir, const std::vector<std::string>& args = {}) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = SpawnCli(dir, args, {}, in[0], out[1]);
    to_ = in[1];
    from_ = out[0];
    ::fcntl(from_, F_SETFL, ::fcntl(from_, F_GETFL) | O_NONBLOCK);
  }
  ~Tool() {
    Kill();
    if (from_ >= 0) ::close(from_);
  }
  Tool(const Tool&) = delete;
  Tool& operator=(const Tool&) = delete;

  // False when the tool no longer reads (it ended).
  bool Send(const std::string& lines) {
    size_t sent = 0;
    while (to_ >= 0 && sent < lines.size()) {
      ssize_t n = ::write(to_, lines.data() + sent, lines.size() - sent);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return to_ >= 0;
  }
  void CloseInput() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  int fd() const { return from_; }
  int in_fd() const { return to_; }
  pid_t pid() const { return pid_; }

  // Appends what the tool has written so far to the output; false once
  // the output has ended.
  bool ReadSome() {
    char buf[8192];
    for (;;) {
      ssize_t n = ::read(from_, buf, sizeof buf);
      if (n > 0) {
        out_.append(buf, static_cast<size_t>(n));
        continue;
      }
      return n < 0 && errno == EAGAIN;
    }
  }
  // The next whole line of output, if one has come.
  bool NextLine(std::string* line) {
    const size_t nl = out_.find('\n', taken_);
    if (nl == std::string::npos) return false;
    *line = out_.substr(taken_, nl - taken_);
    taken_ = nl + 1;
    if (taken_ > (1u << 20)) {
      out_.erase(0, taken_);
      taken_ = 0;
    }
    return true;
  }
  // Reads to the end of the output and waits for the tool.
  int Finish() {
    CloseInput();
    ::fcntl(from_, F_SETFL, ::fcntl(from_, F_GETFL) & ~O_NONBLOCK);
    char buf[8192];
    ssize_t n;
    while ((n = ::read(from_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
    return Wait();
  }
  const std::string& out() const { return out_; }
  std::string Tail() const { return out_.substr(out_.size() > 600 ? out_.size() - 600 : 0); }

  void Kill() {
    CloseInput();
    if (pid_ > 0 && status_ == kRunning) ::kill(pid_, SIGKILL);
    Wait();
  }
  // The exit status, or 1000 + the signal that ended the tool.
  int Wait() {
    if (pid_ <= 0 || status_ != kRunning) return status_;
    return status_ = WaitForChild(pid_);
  }

 private:
  static constexpr int kRunning = -2;
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  int status_ = kRunning;
  std::string out_;
  size_t taken_ = 0;
};

// Runs kelvane-db over `lines` to its end: its output and exit status.
// Input and output go at once, so that neither pipe fills up and stops
// the other.
inline CliResult RunTool(const std::string& dir, const std::vector<std::string>& lines,
                         const std::vector<std::string>& args = {}) {
  Tool tool(dir, args);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  size_t sent = 0;
  while (sent < text.size()) {
    pollfd p[2] = {{tool.fd(), POLLIN, 0}, {tool.in_fd(), POLLOUT, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (p[0].revents & (POLLIN | POLLHUP)) tool.ReadSome();
    if (p[1].revents & (POLLERR | POLLHUP)) break;
    if (p[1].revents & POLLOUT) {
      const size_t chunk = std::min<size_t>(text.size() - sent, 4096);
      ssize_t n = ::write(tool.in_fd(), text.data() + sent, chunk);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }
  CliResult r;
  r.status = tool.Finish();
  r.out = tool.out();
  return r;
}

}  // namespace kelvane::testing::crash
