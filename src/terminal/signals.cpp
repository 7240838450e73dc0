#include "terminal/signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <vector>

#include "base/failure.hpp"

namespace kestrane::terminal {

namespace {

volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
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

void OnContinue(int) {
  continued = 1;
  Wake();
}

// The signals whose default ends the process, beyond the three the program
// has always answered: each ends it in the same orderly way, and then with
// the signal's own status. SIGPIPE and SIGXFSZ are ignored instead, SIGKILL
// cannot be caught, and SIGTRAP and SIGSYS come from the program's own
// instructions, so they are handled like a crash.
std::vector<int> OtherTerminatingSignals() {
  std::vector<int> out = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
#ifdef SIGPOLL
  out.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  out.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  out.push_back(SIGSTKFLT);
#endif
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) out.push_back(sig);
  return out;
}

bool HasDefaultAction(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) &&
         old.sa_handler == SIG_DFL;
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
  // Signals a parent set to be ignored (a background job's SIGQUIT) stay so.
  for (int sig : OtherTerminatingSignals())
    if (HasDefaultAction(sig)) Handle(sig, OnTerminate, SA_RESTART);
  Handle(SIGWINCH, OnResize, SA_RESTART);
  Handle(SIGCONT, OnContinue, SA_RESTART);
  Handle(SIGPIPE, SIG_IGN, 0);
  // Under a file size limit a write past it would otherwise end the program
  // half-way through a record; ignored, it fails with EFBIG and the file
  // layer cuts the file back to its last whole record or line.
  Handle(SIGXFSZ, SIG_IGN, 0);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    Handle(sig, OnCrash, SA_RESETHAND);
}

void IgnoreBrokenPipes() {
  Handle(SIGPIPE, SIG_IGN, 0);
}

void EndAsSignalled(int sig) {
  if (sig == 0 || sig == SIGTERM || sig == SIGHUP || sig == SIGINT) return;
  Handle(sig, SIG_DFL, 0);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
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

bool TakeContinue() {
  if (!continued) return false;
  continued = 0;
  return true;
}

bool TakeResize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

}  // namespace kestrane::terminal
