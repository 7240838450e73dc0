#include "terminal/printers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/failure.hpp"
#include "testkit.hpp"

namespace kestrane::terminal {
namespace {

using namespace std::string_literals;
using testkit::FailureOf;
using testkit::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& v) {
    if (v)
      setenv(name_, v->c_str(), 1);
    else
      unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FilePrinter, AppendsExactlyTheBytesOfEachJob) {
  TempDir dir;
  dir.Write("printer", "earlier\n");
  FilePrinter printer(dir.Path("printer"));
  printer.BeginJob();
  printer.Send("PAK: \x82TUDE\r\n");
  printer.Send("\0\xff"s);
  printer.EndJob();
  printer.BeginJob();
  printer.Send("\r\n");
  printer.EndJob();
  EXPECT_EQ(dir.Read("printer"), "earlier\nPAK: \x82TUDE\r\n\0\xff\r\n"s);
}

TEST(FilePrinter, FailuresAreNumbered) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string path;
    int failure;
  };
  const Case cases[] = {
      {"no such directory", dir.Path("missing/printer"), console::failure::DeviceUnavailable},
      {"a directory", dir.path, console::failure::DeviceUnavailable},
      {"disk full", "/dev/full", console::failure::OutOfPaper},
  };
  for (const auto& c : cases) {
    FilePrinter printer(c.path);
    printer.BeginJob();
    EXPECT_EQ(FailureOf([&] { printer.Send("line\r\n"); }).number, c.failure) << c.what;
  }
}

// A device that takes nothing never blocks the program: a FIFO nobody opens
// to read, or one whose reader has stopped reading, is failure 24 after the
// device timeout; the wait itself may be ended by what it watches.
TEST(FilePrinter, ADeviceThatTakesNothingTimesOut) {
  using Clock = std::chrono::steady_clock;
  TempDir dir;
  const std::string fifo = dir.Path("lpt1");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  {
    struct Interrupted {};
    FilePrinter printer(fifo, [](int, short, int) -> bool { throw Interrupted{}; });
    printer.BeginJob();
    EXPECT_THROW(printer.Send("line\r\n"), Interrupted);
  }
  {
    FilePrinter printer(fifo);
    printer.BeginJob();
    auto start = Clock::now();
    EXPECT_EQ(FailureOf([&] { printer.Send("line\r\n"); }).number, console::failure::DeviceTimeout);
    EXPECT_GE(Clock::now() - start, DeviceTimeout);
  }
  {
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // opened, never read
    ASSERT_GE(reader, 0);
    FilePrinter printer(fifo);
    printer.BeginJob();
    EXPECT_EQ(FailureOf([&] { printer.Send(std::string(1 << 20, 'x')); }).number,
              console::failure::DeviceTimeout);
    ::close(reader);
  }
}

// A stand-in for the spooler: logs its arguments and the job it was given.
class FakeSpooler {
 public:
  explicit FakeSpooler(int exitCode = 0) : path_("PATH", dir.path) {
    dir.Write("lp",
              "#!/bin/sh\n"
              "PATH=/usr/bin:/bin\n"
              "{ echo \"lp $*\"; cat; echo; echo '-- end of job'; } >> \"$(dirname \"$0\")/log\"\n"
              "exit " +
                  std::to_string(exitCode) + "\n");
    chmod(dir.Path("lp").c_str(), 0755);
  }
  std::string Log() const { return dir.Read("log"); }

  TempDir dir;

 private:
  ScopedEnv path_;
};

TEST(SpoolerPrinter, HandsTheWholePrintoutOverAsOneJob) {
  FakeSpooler lp;
  SpoolerPrinter printer("LASER");
  printer.BeginJob();
  printer.Send("unfinished\r\n");
  printer.BeginJob();  // a printout started again forgets the first
  printer.Send("HEADING\r\n");
  printer.Send("\x82\0x"s);
  printer.Send("\r\n");
  printer.EndJob();
  EXPECT_EQ(lp.Log(), "lp -d LASER\nHEADING\r\n\x82\0x\r\n\n-- end of job\n"s);
}

TEST(SpoolerPrinter, NothingSentIsNoJob) {
  FakeSpooler lp;
  SpoolerPrinter printer;
  printer.BeginJob();
  printer.EndJob();
  EXPECT_FALSE(lp.dir.Exists("log"));
}

TEST(SpoolerPrinter, FailuresAreNumbered) {
  {
    TempDir empty;
    ScopedEnv path("PATH", empty.path);
    SpoolerPrinter printer;
    printer.BeginJob();
    EXPECT_EQ(FailureOf([&] { printer.Send("x"); }).number, console::failure::DeviceUnavailable)
        << "no lp on the PATH";
  }
  {
    FakeSpooler refusing(1);
    SpoolerPrinter printer;
    printer.BeginJob();
    printer.Send("x\r\n");
    EXPECT_EQ(FailureOf([&] { printer.EndJob(); }).number, console::failure::DeviceIOError)
        << "lp refused the job";
  }
}

// An lp that takes nothing, or takes the printout and never exits: the
// printout times out (24) and lp's whole group is ended.
TEST(SpoolerPrinter, AStalledLpTimesOutAndItsGroupIsEnded) {
  for (const char* script : {"sleep 300 & echo $! > \"$d/helper.pid\"; wait",
                             "echo $$ > \"$d/helper.pid\"; exec sleep 300"}) {
    SCOPED_TRACE(script);
    FakeSpooler lp;
    lp.dir.Write(
        "lp", std::string("#!/bin/sh\nPATH=/usr/bin:/bin\nd=$(dirname \"$0\")\n") + script + "\n");
    SpoolerPrinter printer(std::nullopt, WaitForDevice, std::chrono::milliseconds(300));
    printer.BeginJob();
    printer.Send(std::string(1 << 20, 'x'));  // more than a pipe holds
    const auto start = std::chrono::steady_clock::now();
    auto failure = FailureOf([&] { printer.EndJob(); });
    EXPECT_EQ(failure.number, console::failure::DeviceTimeout) << failure.detail;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    const pid_t helper = std::stoi(lp.dir.Read("helper.pid"));
    // Ended at once; reaped by whoever inherits it soon after.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      gone = ::kill(helper, 0) != 0;
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "lp's helper still runs";
  }
}

// The spooler comes only from PATH's absolute directories: an empty or
// relative entry never runs an lp that lies in the working directory.
TEST(SpoolerPrinter, OnlyAbsoluteDirectoriesOfThePathAreSearched) {
  FakeSpooler lp;
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(lp.dir.path);
  for (const char* path : {"", ":", ".", "bin:.", "./"}) {
    ScopedEnv env("PATH", path);
    EXPECT_EQ(FindOnPath("lp"), "") << "PATH=" << path;
  }
  {
    ScopedEnv env("PATH", lp.dir.path);
    EXPECT_EQ(FindOnPath("lp"), lp.dir.Path("lp"));
  }
  std::filesystem::current_path(here);
}

TEST(PrinterFromEnvironment, ChoosesTheDestination) {
  FakeSpooler lp;
  struct Case {
    std::optional<std::string> setting;
    std::string spooled;  // what lp logs
    std::string filed;    // what lands in the file "out"
  };
  const Case cases[] = {
      {std::nullopt, "lp \nA\n\n-- end of job\n", ""},
      {"lp", "lp \nA\n\n-- end of job\n", ""},
      {"lp:INK", "lp -d INK\nA\n\n-- end of job\n", ""},
      {lp.dir.Path("out"), "", "A\n"},
  };
  for (const auto& c : cases) {
    std::remove(lp.dir.Path("log").c_str());
    std::remove(lp.dir.Path("out").c_str());
    ScopedEnv setting("KESTRANE_PRINTER", c.setting);
    auto printer = PrinterFromEnvironment();
    printer->BeginJob();
    printer->Send("A\n");
    printer->EndJob();
    EXPECT_EQ(lp.Log(), c.spooled) << c.setting.value_or("(unset)");
    EXPECT_EQ(lp.dir.Read("out"), c.filed) << c.setting.value_or("(unset)");
  }
}

}  // namespace
}  // namespace kestrane::terminal
