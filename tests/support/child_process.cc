/*
 * Forks a child that runs a given function and exchanges newline-ended text lines with it over two
 * pipes, one for each direction. Each side closes the pipe ends it does not use, so a read can see
 * end of input once the other side is gone. Wait collects the child once and keeps its status for
 * later calls.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvane::testing {
namespace {

void WriteLine(int fd, const std::string& line) {
  std::string data = line + "\n";
  size_t done = 0;
  // write may take only part of the data, so the loop goes on from where it stopped.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Reads byte by byte so that nothing after the newline is consumed; there is no buffer to hold it
// for the next call.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

}  // namespace

void ChildChannel::Send(const std::string& line) {
  WriteLine(out_, line);
}
std::string ChildChannel::Receive() {
  return ReadLine(in_);
}

ChildProcess::ChildProcess(std::function<int(ChildChannel&)> body) {
  int down[2], up[2];
  if (::pipe(down) != 0 || ::pipe(up) != 0) std::abort();
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(down[1]);
    ::close(up[0]);
    ChildChannel channel(down[0], up[1]);
    int status = body(channel);
    ::_exit(status);  // no atexit handlers, no gtest teardown in the child
  }
  ::close(down[0]);
  ::close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
}

ChildProcess::~ChildProcess() {
  if (!waited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  if (to_child_ >= 0) ::close(to_child_);
  if (from_child_ >= 0) ::close(from_child_);
}

void ChildProcess::Send(const std::string& line) {
  WriteLine(to_child_, line);
}
std::string ChildProcess::Receive() {
  return ReadLine(from_child_);
}

void ChildProcess::Expect(const std::string& line) {
  std::string got = Receive();
  ASSERT_EQ(got, line) << "child process said something else";
}

int ChildProcess::Wait() {
  if (waited_) return status_;
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0) {
  }
  waited_ = true;
  // A child ended by SIGKILL, signal 9, gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

void ChildProcess::Kill(int signal) {
  ::kill(pid_, signal);
}

}  // namespace kelvane::testing
