// The printer's failures through the error trap, raised by the real printers
// at the printout's test line: each brings the main menu back without a word.
// (A device that takes nothing, 24, is walked with the real binary in
// tmux_test.cpp: its timeout is seconds long.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "kit/trap_flow.hpp"
#include "terminal/printers.hpp"

namespace kestrane::terminal {
namespace {

using testkit::Bench;
using testkit::Shows;
using testkit::TrapFlow;
namespace failure = console::failure;

// A bench printing on a printer of its own.
struct PrinterBench {
  std::unique_ptr<console::Printer> printer;
  std::unique_ptr<Bench> bench;
  Bench& operator*() const { return *bench; }
};

// A FIFO whose reader comes while the printer is opening it, leaves the pipe
// full, and goes away while the printer waits to write: the write then fails
// (EPIPE) as on a printer that was switched off.
class ReaderThatLeaves {
 public:
  explicit ReaderThatLeaves(std::string fifo) : fifo_(std::move(fifo)) {}
  ~ReaderThatLeaves() {
    if (reader_ >= 0) ::close(reader_);
  }
  bool Wait(int fd, short /*events*/, int /*timeoutMs*/) {
    if (fd < 0 && reader_ < 0) {
      reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      int writer = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      const std::string block(4096, 'x');
      while (::write(writer, block.data(), block.size()) > 0) {
      }
      while (::write(writer, "x", 1) > 0) {  // to the last byte
      }
      ::close(writer);
      return false;
    }
    if (fd >= 0 && reader_ >= 0) {
      ::close(reader_);
      reader_ = -1;
      return true;
    }
    return false;
  }

 private:
  std::string fifo_;
  int reader_ = -1;
};

TEST(PrinterTrapFlows, EachFailureAtTheTestLineBringsTheMenuBack) {
  // The write to a pipe without a reader must fail, not end the test.
  auto* const oldPipe = std::signal(SIGPIPE, SIG_IGN);
  const TrapFlow flow{"", 0, Shows::MainMenu, {"3", "y"}};
  struct Case {
    const char* what;
    int number;
    std::function<std::unique_ptr<console::Printer>(const testkit::TempDir&)> make;
  };
  const Case cases[] = {
      {"a device in a folder that is not there", failure::DeviceUnavailable,
       [](const testkit::TempDir& d) {
         return std::make_unique<FilePrinter>(d.Path("missing/lpt1"));
       }},
      {"a full disk", failure::OutOfPaper,
       [](const testkit::TempDir&) { return std::make_unique<FilePrinter>("/dev/full"); }},
      {"a reader that leaves", failure::DeviceIOError,
       [](const testkit::TempDir& d) -> std::unique_ptr<console::Printer> {
         static int serial = 0;
         const std::string fifo = d.Path("lpt" + std::to_string(++serial));
         EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
         auto reader = std::make_shared<ReaderThatLeaves>(fifo);
         return std::make_unique<FilePrinter>(
             fifo, [reader](int fd, short events, int ms) { return reader->Wait(fd, events, ms); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir devices;
    TrapFlow f = flow;
    f.name = c.what;
    f.number = c.number;
    testkit::ExpectTrapFlow(f, [&] {
      PrinterBench pb;
      pb.printer = c.make(devices);
      pb.bench = std::make_unique<Bench>(*pb.printer);
      return pb;
    });
  }
  std::signal(SIGPIPE, oldPipe);
}

}  // namespace
}  // namespace kestrane::terminal
