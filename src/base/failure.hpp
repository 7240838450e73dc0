// Numbered failures: every failing file, printer or screen operation throws
// one of these instead of returning an error code.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace kestrane::console {

// The marked steps that the error trap has rules of its own for.
enum class FailureSite {
  Unnamed,
  PrintoutFirstLine,
  OpenEntryPak,
  OpenBrowsePak,
  OpenChosenPak,
  RemoveEmptyPak,
};

// The failure numbers the program meets.
namespace failure {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int DeviceTimeout = 24;
inline constexpr int DeviceFault = 25;
inline constexpr int OutOfPaper = 27;
inline constexpr int BadFileNameOrNumber = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int FileAlreadyOpen = 55;
inline constexpr int DeviceIOError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEndOfFile = 62;
inline constexpr int BadRecordNumber = 63;
inline constexpr int BadFileName = 64;
inline constexpr int DeviceUnavailable = 68;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMediaError = 72;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace failure

// The text shown for a failure number ("Disk full"); unknown numbers get a
// generic text that still names the number.
std::string FailureText(int number);

struct Failure : std::exception {
  int number;
  FailureSite site;
  std::string detail;  // what the system said, for the log and stderr only
  Failure(int n, FailureSite s = FailureSite::Unnamed, std::string d = {})
      : number(n), site(s), detail(std::move(d)) {}
  const char* what() const noexcept override { return "kestrane failure"; }
};

[[noreturn]] void RaiseError(int number, std::string detail = {});

// Runs f as the marked step `site`: a failure raised inside it that carries no
// site of its own is given this one.
template <class F>
decltype(auto) AtSite(FailureSite site, F&& f) {
  try {
    return f();
  } catch (Failure& e) {
    if (e.site == FailureSite::Unnamed) e.site = site;
    throw;
  }
}

// F1 while the F1 trap is installed, or Ctrl-C anywhere: leave the program
// through the exit routine.
struct ExitRequested : std::exception {
  const char* what() const noexcept override { return "exit requested"; }
};

// SIGTERM or SIGHUP: finish cleanly without any further screen.
struct Terminated : std::exception {
  int signal;
  explicit Terminated(int s) : signal(s) {}
  const char* what() const noexcept override { return "terminated by signal"; }
};

}  // namespace kestrane::console
