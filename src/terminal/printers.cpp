/*
 * Sends printouts either straight to a path or, as whole jobs, to a child process running lp. The
 * path printer opens on its first Send and writes without blocking, while the spooler printer
 * gathers bytes from BeginJob on and starts lp in EndJob. Both pause through the wait_ callback,
 * which may throw to end a printout early, and both report trouble through RaiseError.
 * PrinterFromEnvironment chooses between them.
 */
#include "terminal/printers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/failure.hpp"
#include "base/notes.hpp"
#include "terminal/signals.hpp"

extern char** environ;

namespace kestrane::terminal {

namespace {

using console::RaiseError;
namespace failure = console::failure;

std::string SystemSays(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

// A spooler that dies early must not take the program with it.
class IgnoreSigpipe {
 public:
  // The disposition is process-wide, so the old one is saved here and put back on destruction.
  // While it is ignored, a write to a pipe nobody reads returns EPIPE instead of raising the
  // signal.
  IgnoreSigpipe() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &saved_);
  }
  ~IgnoreSigpipe() { sigaction(SIGPIPE, &saved_, nullptr); }

 private:
  struct sigaction saved_ {};
};

}  // namespace

// Setting fd_ to -1 makes a second call harmless and has the next Send open the path again.
void FilePrinter::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Signals are checked before the poll, for one that has already come, and after it, for one that
// ended it. With fd -1 poll ignores that entry, so the call is a plain pause that the wake
// descriptor can cut short, and the result is false.
bool WaitForDevice(int fd, short events, int timeoutMs) {
  ThrowIfTerminated();
  pollfd fds[2] = {{fd, events, 0}, {WakeDescriptor(), POLLIN, 0}};
  int n = ::poll(fds, 2, timeoutMs);
  if (n > 0 && fds[1].revents) DrainWake();
  ThrowIfTerminated();
  return n > 0 && fd >= 0 && fds[0].revents != 0;
}

namespace {
using Clock = std::chrono::steady_clock;

// What is left of the device timeout from `since`, in whole milliseconds.
int MsLeft(Clock::time_point since) {
  // Rounded up, so that 0.4 ms left gives 1 and zero means the time has really run out.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(since + DeviceTimeout - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

[[noreturn]] void RaiseTimeout(const std::string& path, const char* what) {
  RaiseError(failure::DeviceTimeout,
             path + ": " + what + " within " + std::to_string(DeviceTimeout.count() / 1000) + " s");
}
}  // namespace

void FilePrinter::Open() {
  // Without blocking: a FIFO nobody reads (a printer off line) is retried
  // until it is taken up or the timeout has passed.
  const auto since = Clock::now();
  for (;;) {
    // O_APPEND adds to an existing file rather than writing over it, and O_NOCTTY keeps a terminal
    // device from becoming the controlling terminal.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0666);
    if (fd_ >= 0) return;
    if (errno == EINTR) continue;
    if (errno != ENXIO) RaiseError(failure::DeviceUnavailable, SystemSays(path_, errno));
    int left = MsLeft(since);
    if (left == 0) RaiseTimeout(path_, "no reader took the printout");
    // There is no descriptor to poll yet, so this pauses at most 50 ms before the next try; with
    // 20 ms left it pauses 20.
    wait_(-1, 0, std::min(left, 50));
  }
}

void FilePrinter::Send(std::string_view bytes) {
  if (fd_ < 0) Open();
  auto since = Clock::now();  // the timeout runs while nothing is taken
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      // Each accepted piece restarts the clock, so a long printout may take longer than
      // DeviceTimeout in all.
      since = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      int left = MsLeft(since);
      if (left == 0) {
        Close();
        RaiseTimeout(path_, "the printer took nothing");
      }
      wait_(fd_, POLLOUT, left);
      continue;
    }
    // A write that returns 0 sets no errno, hence EIO. The value is saved before Close, which may
    // change errno.
    int err = n < 0 ? errno : EIO;
    Close();
    RaiseError(err == ENOSPC ? failure::OutOfPaper : failure::DeviceIOError,
               SystemSays(path_, err));
  }
}

// Gives the first regular, executable match, or an empty string. Entries that are not absolute are
// skipped, the empty ones too: with ":bin:/usr/bin" only /usr/bin is searched.
std::string FindOnPath(std::string_view program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/bin:/bin";
  while (true) {
    auto colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = dir + "/" + std::string(program);
    struct stat st {};
    if (dir.starts_with('/') && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

void SpoolerPrinter::BeginJob() {
  job_.clear();
  started_ = false;
}

void SpoolerPrinter::Send(std::string_view bytes) {
  if (!started_) {
    // Checked at the first bytes so that a missing lp is reported before a whole job has been
    // gathered.
    if (FindOnPath("lp").empty()) RaiseError(failure::DeviceUnavailable, "lp is not on the PATH");
    started_ = true;
  }
  job_ += bytes;
}

namespace {

// Ends lp's process group, and reaps lp.
void EndGroup(pid_t pid) {
  ::kill(-pid, SIGTERM);
  // Up to 20 rounds of 10 ms give lp about 200 ms to exit on SIGTERM before SIGKILL follows.
  for (int i = 0; i < 20; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    ::usleep(10000);
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

void SpoolerPrinter::EndJob() {
  if (!started_) return;
  // The job is moved out and the state reset before anything can fail, so a failed printout is not
  // sent again with the next one.
  std::string job = std::move(job_);
  BeginJob();
  const std::string lp = FindOnPath("lp");
  if (lp.empty()) RaiseError(failure::DeviceUnavailable, "lp is not on the PATH");

  int fds[2];
  // Without O_CLOEXEC lp would inherit the write end too and never see the end of its input. The
  // copy made on its standard input stays open across exec.
  if (::pipe2(fds, O_CLOEXEC) != 0) RaiseError(failure::DeviceIOError, SystemSays("pipe", errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  // lp announces its request id; that must not land on the program's screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // File actions run in the order added, so standard error follows standard output to /dev/null.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec. These are set back to default, among them the
  // SIGTERM that EndGroup sends.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A group of its own: whatever lp starts is ended with it.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> args{"lp"};
  if (queue_) args.insert(args.end(), {"-d", *queue_});
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // The pointers lead into args, which must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // The error number is the return value, not errno.
  int spawned = posix_spawn(&pid, lp.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    RaiseError(spawned == ENOENT ? failure::DeviceUnavailable : failure::DeviceIOError,
               SystemSays("lp", spawned));
  }
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);

  // One deadline covers both the writing and lp's exit; unlike in FilePrinter::Send, progress does
  // not extend it.
  const auto since = Clock::now();
  auto msLeft = [&] {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(since + timeout_ - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  };
  // lp that has not taken the printout or exited in time, or the wait ended
  // by Ctrl-C or a signal: lp and its group are ended, and the user told.
  auto giveUp = [&](const std::string& why) {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
    EndGroup(pid);
    console::Note("printout not printed: lp " + why + " and was ended before it took the job");
  };
  int writeError = 0;
  int status = 0;
  try {
    IgnoreSigpipe guard;
    std::string_view rest = job;
    while (!rest.empty()) {
      ssize_t n = ::write(fds[1], rest.data(), rest.size());
      if (n > 0) {
        rest.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        int left = msLeft();
        if (left == 0) {
          giveUp("took nothing for " + std::to_string(timeout_.count() / 1000) + " s");
          RaiseError(failure::DeviceTimeout, "lp did not take the printout in time");
        }
        wait_(fds[1], POLLOUT, std::min(left, 100));
        continue;
      }
      // Not raised yet: lp must still be reaped, and its exit status may explain the failure
      // better.
      writeError = n < 0 ? errno : EIO;
      break;
    }
    ::close(fds[1]);
    // Closing the pipe tells lp the job is complete, and -1 keeps giveUp from closing the same
    // number again.
    fds[1] = -1;
    while (true) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) break;
      int left = msLeft();
      if (left == 0) {
        giveUp("did not exit within " + std::to_string(timeout_.count() / 1000) + " s");
        RaiseError(failure::DeviceTimeout, "lp did not finish in time");
      }
      wait_(-1, 0, std::min(left, 50));
    }
  } catch (const console::Failure&) {
    // The timeouts above have already run giveUp, so lp is reaped and must not be signalled again.
    throw;
  } catch (...) {
    giveUp("was still running when the program was asked to stop");
    throw;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    RaiseError(failure::DeviceIOError,
               WIFEXITED(status) ? "lp exited with status " + std::to_string(WEXITSTATUS(status))
                                 : "lp was killed by a signal");
  // Reached when lp exited with 0 although part of the job could not be written.
  if (writeError) RaiseError(failure::DeviceIOError, SystemSays("lp", writeError));
}

// Unset, empty, "lp" and "lp:" mean lp's default queue, and "lp:office" means the queue "office".
// Any other value is taken as a path, even "lpx".
std::unique_ptr<console::Printer> PrinterFromEnvironment(DeviceWait wait) {
  const char* v = std::getenv("KESTRANE_PRINTER");
  std::string_view name = v ? v : "";
  if (name.empty() || name == "lp") return std::make_unique<SpoolerPrinter>(std::nullopt, wait);
  if (name.starts_with("lp:")) {
    std::string queue(name.substr(3));
    if (queue.empty()) return std::make_unique<SpoolerPrinter>(std::nullopt, wait);
    return std::make_unique<SpoolerPrinter>(queue, wait);
  }
  return std::make_unique<FilePrinter>(std::string(name), std::move(wait));
}

}  // namespace kestrane::terminal
