#include "terminal/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "console/failure.hpp"

namespace kestrane::terminal {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t resized = 0;
int wakePipe[2] = {-1, -1};
std::atomic<void (*)()> crashCleanup{nullptr};

void Wake() {
  if (wakePipe[1] >= 0) {
    char b = 1;
    [[maybe_unused]] auto n = ::write(wakePipe[1], &b, 1);
  }
}

void OnTerminate(int sig) {
  pendingSignal = sig;
  Wake();
}

void OnResize(int) {
  resized = 1;
  Wake();
}

void OnCrash(int sig) {
  // Not async-signal-safe, but the process is going down anyway and a
  // terminal left in raw mode is worse than the small risk.
  if (auto cleanup = crashCleanup.exchange(nullptr)) cleanup();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = -1;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) Handle(sig, OnTerminate, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  Handle(SIGPIPE, SIG_IGN, 0);
  // Under a file size limit a write past it would otherwise end the program
  // half-way through a record; ignored, it fails with EFBIG and the file
  // layer cuts the file back to its last whole record or line.
  Handle(SIGXFSZ, SIG_IGN, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(sig, OnCrash, SA_RESETHAND);
}

void SetCrashCleanup(void (*cleanup)()) {
  crashCleanup = cleanup;
}

int WakeDescriptor() {
  return wakePipe[0];
}

void DrainWake() {
  if (wakePipe[0] < 0) return;
  char buf[64];
  while (::read(wakePipe[0], buf, sizeof buf) > 0) {
  }
}

int PendingSignal() {
  return pendingSignal;
}

void ThrowIfTerminated() {
  if (int sig = pendingSignal) throw console::Terminated{sig};
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

}  // namespace kestrane::terminal
