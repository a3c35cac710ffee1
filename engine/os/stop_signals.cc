/*
 * A handler for the three signals stores the signal's number and writes one byte to a pipe, so
 * both code that polls and event loops learn of the request.
 */
#include "engine/os/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace kelvane::os {
namespace {

volatile std::sig_atomic_t g_stop_signal = 0;
int g_pipe[2] = {-1, -1};

void OnStopSignal(int sig) {
  g_stop_signal = sig;
  if (g_pipe[1] >= 0) {
    // The pipe is non-blocking, so a full one makes this write fail instead of hanging the
    // handler.
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  }
}

}  // namespace

void InstallStopSignals() {
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting read returns
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
}

int StopSignal() {
  return g_stop_signal;
}

int StopSignalFd() {
  return g_pipe[0];
}

}  // namespace kelvane::os
