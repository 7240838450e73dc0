// The real printers: a device or file that lines are appended to, or the
// system's spooler (lp), which gets each printout as one job.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/platform.hpp"

namespace kestrane::terminal {

// Bytes go straight to the device or file, opened at the first Send of a
// job: cannot open is 68 (unavailable), a full disk 27, any other write
// error 57.
class FilePrinter : public console::Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  ~FilePrinter() override { Close(); }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  void BeginJob() override { Close(); }
  void Send(std::string_view bytes) override;
  void EndJob() override { Close(); }

 private:
  void Close();
  std::string path_;
  int fd_ = -1;
};

// Collects a printout and hands it to `lp [-d queue]` at EndJob. No lp on
// the PATH is 68 at the first Send; lp refusing the job is 57.
class SpoolerPrinter : public console::Printer {
 public:
  explicit SpoolerPrinter(std::optional<std::string> queue = std::nullopt)
      : queue_(std::move(queue)) {}

  void BeginJob() override;
  void Send(std::string_view bytes) override;
  void EndJob() override;

 private:
  std::optional<std::string> queue_;
  std::string job_;
  bool started_ = false;
};

// The full path of an executable found on PATH, or "" when there is none.
std::string FindOnPath(std::string_view program);

// KESTRANE_PRINTER: "lp" or "lp:QUEUE" for the spooler, anything else a
// device or file; unset, the spooler's default queue.
std::unique_ptr<console::Printer> PrinterFromEnvironment();

}  // namespace kestrane::terminal
