// A second, real process for tests of locks and shared use. The child runs a
// function in a fresh process (fork); it must open files itself (its own
// open(2)), since a descriptor inherited from the parent shares its locks.
//
// Parent and child talk over two pipes with short text lines:
//   ChildProcess child([](ChildChannel& ch) {
//     ... take a lock ...
//     ch.Send("locked");
//     ch.Receive();          // wait until the parent says go on
//   });
//   child.Expect("locked");
//   ... test that the lock is refused here ...
//   child.Send("release");
//   EXPECT_EQ(child.Wait(), 0);
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace kelvane::testing {

class ChildChannel {
 public:
  ChildChannel(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}
  void Send(const std::string& line);
  // The next line (without its newline); empty at end of input.
  std::string Receive();

 private:
  int in_, out_;
};

class ChildProcess {
 public:
  // Starts the child; its exit status is what `body` returns (0 when it
  // returns normally from a void body).
  explicit ChildProcess(std::function<int(ChildChannel&)> body);
  ~ChildProcess();  // kills a child that is still running

  void Send(const std::string& line);
  std::string Receive();
  // Receives one line and fails the test unless it equals `line`.
  void Expect(const std::string& line);
  // Waits for the child's end; its exit status, or 128 + signal.
  int Wait();
  void Kill(int signal);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1, from_child_ = -1;
  bool waited_ = false;
  int status_ = 0;
};

}  // namespace kelvane::testing
