// The real printers: a device or file that lines are appended to, or the
// system's spooler (lp), which gets each printout as one job.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/platform.hpp"

namespace kestrane::terminal {

// How long a file or device printer may go without taking any data (or a
// FIFO without being opened by its reader, as a printer that is off line)
// before the printout fails with 24, "Device timeout".
inline constexpr std::chrono::milliseconds DeviceTimeout{5000};

// Waits until `fd` is ready for `events` (true) or `timeoutMs` have passed
// (false); fd -1 is a plain pause. It may throw to end the wait at once: a
// terminating signal, or Ctrl-C typed on the keyboard.
using DeviceWait = std::function<bool(int fd, short events, int timeoutMs)>;

// The wait without a keyboard: the device and the signals.
bool WaitForDevice(int fd, short events, int timeoutMs);

// Bytes go straight to the device or file, opened at the first Send of a
// job, never blocking the program: cannot open is 68 (unavailable), a
// device that takes nothing within DeviceTimeout 24, a full disk 27, any
// other write error 57.
class FilePrinter : public console::Printer {
 public:
  explicit FilePrinter(std::string path, DeviceWait wait = WaitForDevice)
      : path_(std::move(path)), wait_(std::move(wait)) {}
  ~FilePrinter() override { Close(); }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  void BeginJob() override { Close(); }
  void Send(std::string_view bytes) override;
  void EndJob() override { Close(); }

 private:
  void Close();
  void Open();
  std::string path_;
  DeviceWait wait_;
  int fd_ = -1;
};

// How long lp may take to take a printout and exit before it is ended and
// the printout fails with 24.
inline constexpr std::chrono::milliseconds SpoolerTimeout{30000};

// Collects a printout and hands it to `lp [-d queue]` at EndJob, in a
// process group of its own, waiting on it with `wait` (so Ctrl-C and a
// terminating signal still end the wait) for at most SpoolerTimeout. No lp
// on the PATH is 68 at the first Send; lp refusing the job is 57. An lp that
// is ended (by the timeout, Ctrl-C or a signal) is ended with its group,
// with a note that the printout was not handed over.
class SpoolerPrinter : public console::Printer {
 public:
  explicit SpoolerPrinter(std::optional<std::string> queue = std::nullopt,
                          DeviceWait wait = WaitForDevice,
                          std::chrono::milliseconds timeout = SpoolerTimeout)
      : queue_(std::move(queue)), wait_(std::move(wait)), timeout_(timeout) {}

  void BeginJob() override;
  void Send(std::string_view bytes) override;
  void EndJob() override;

 private:
  std::optional<std::string> queue_;
  DeviceWait wait_;
  std::chrono::milliseconds timeout_;
  std::string job_;
  bool started_ = false;
};

// The full path of an executable found in PATH's absolute directories (an
// empty or relative entry is never the working directory), or "" when
// there is none.
std::string FindOnPath(std::string_view program);

// KESTRANE_PRINTER: "lp" or "lp:QUEUE" for the spooler, anything else a
// device or file (waiting on it with `wait`); unset, the spooler's default
// queue.
std::unique_ptr<console::Printer> PrinterFromEnvironment(DeviceWait wait = WaitForDevice);

}  // namespace kestrane::terminal
