/*
 * Starts the programs that pages talk to and supplies the random hex strings that name them.
 * StartOnPty forks a child onto a new terminal and returns its pid and the master descriptor, both
 * of which the caller must look after. OwnBinary prefers the path given to SetOwnBinary, so that
 * call has to come first to have an effect.
 */
#include "serve/program.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <system_error>

#include "console/screen.hpp"

namespace kestrane::serve {

Started StartOnPty(const std::string& binary, const std::vector<std::string>& arguments) {
  // Everything the child needs is made before the fork: it only execs.
  std::vector<std::string> args{binary};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // These pointers lead into the strings of args, which must not change or move before the exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(console::Rows);
  size.ws_col = static_cast<unsigned short>(console::Columns);
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "cannot open a pty");
  if (pid == 0) {
    // The server's own handlers and descriptors stay behind.
    sigset_t none;
    // A blocked mask and ignored signals survive an exec, and the server ignores SIGPIPE; without
    // the reset the program would inherit that.
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    ::close_range(3, ~0U, 0);
    ::setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"TMUX", "LINES", "COLUMNS", "COLORTERM"}) ::unsetenv(name);
    ::execv(binary.c_str(), argv.data());
    // Reached when the exec failed. _exit skips the exit handlers and stream flushes that belong
    // to the parent's copy of the process.
    _exit(127);
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  return {pid, master};
}

namespace {
std::string& StartedBy() {
  static std::string path;
  return path;
}
}  // namespace

void SetOwnBinary(std::string path) {
  StartedBy() = std::move(path);
}

std::string OwnBinary() {
  if (!StartedBy().empty()) return StartedBy();
  std::array<char, 4096> path{};
  // readlink writes no terminating null, so the length comes from its result.
  ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) throw std::system_error(errno, std::generic_category(), "cannot find the program");
  return {path.data(), static_cast<std::size_t>(n)};
}

std::string RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on until all are there.
  for (std::size_t got = 0; got < bytes;) {
    ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "no random source");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    // High half first: the byte 0xA7 becomes "a7", so 16 bytes give 32 digits.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace kestrane::serve
