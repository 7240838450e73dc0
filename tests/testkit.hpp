// Shared test bench: a temporary data directory, the headless platform and a
// console on it, and ways to run the program or single flows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/cp437.hpp"
#include "console/console.hpp"
#include "headless/headless.hpp"
#include "kit/cards.hpp"
#include "kit/failure.hpp"
#include "shell/run.hpp"
#include "state/prepare.hpp"

namespace kestrane::testkit {

// ---- what a test needs of the machine ----

// CI is set (to anything but ""): there nothing may be left untested.
inline bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

// Whether `tool` is an executable in a directory of PATH.
inline bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    if (::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace kestrane::testkit

// Ends the test when the machine lacks what it needs: under CI as a failure
// naming what is missing, elsewhere as a skip with that reason (ctest and
// `make test` show it). For SetUp() or a test body.
#define KESTRANE_REQUIRE_OR_SKIP(ok, what)                      \
  if (ok) {                                                     \
  } else if (::kestrane::testkit::InCi())                       \
    FAIL() << (what)                                            \
           << "; CI is set, so this fails instead of skipping " \
              "(tools/install-deps installs the packages)";     \
  else                                                          \
    GTEST_SKIP() << (what)

// The program `tool` on PATH, or the test ends as above.
#define REQUIRE_TOOL_OR_SKIP(tool)                            \
  KESTRANE_REQUIRE_OR_SKIP(::kestrane::testkit::OnPath(tool), \
                           std::string(tool) + " is not installed (not found on PATH)")

namespace kestrane::testkit {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrane-test-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path = made;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return path + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  std::string path;
};

// One whole program on the headless console.
class Bench {
 public:
  Bench() : hp(dir.path), con(hp.platform()), program(con) {}
  // With `printer` (a real one) in place of the headless printer.
  explicit Bench(console::Printer& printer)
      : hp(dir.path),
        withPrinter_(std::make_unique<console::Platform>(WithPrinter(hp.platform(), printer))),
        con(*withPrinter_),
        program(con) {}

  TempDir dir;
  console::HeadlessPlatform hp;

 private:
  static console::Platform WithPrinter(const console::Platform& p, console::Printer& printer) {
    return {p.terminal, p.speaker, p.clock, p.pauser, printer, p.random, p.files};
  }
  std::unique_ptr<console::Platform> withPrinter_;

 public:
  console::Console con;
  Program program;
  shell::RunResult result;
  bool scriptEnded = false;

  // Runs from `start` until the script is used up (or the program ends).
  void Run(Door start = Door::StartUp) {
    try {
      result = shell::RunDoors(program, start);
    } catch (const console::ScriptEnded&) {
      scriptEnded = true;
    }
  }
  // The program as the main menu leaves it after start-up, without the title.
  void RunFromMenu() {
    PrepareConsole(program);
    PrepareTables(program);
    Run(Door::EnterMainMenu);
  }
  // Runs one operation that returns, catching the end of the script.
  template <class F>
  void Call(F&& f) {
    try {
      f(program);
    } catch (const console::ScriptEnded&) {
      scriptEnded = true;
    }
  }

  // Screen text as UTF-8.
  std::string Row(int r) const { return con.RowUtf8(r); }
  std::string Text(int r, int c, int n) const { return console::Cp437ToUtf8(con.TextAt(r, c, n)); }
  std::uint8_t Attr(int r, int c) const { return con.At(r, c).attr; }
  std::string Dump() const { return con.Dump(); }
  bool ScreenHas(const std::string& utf8) const {
    for (int r = 1; r <= console::Rows; ++r)
      if (Row(r).find(utf8) != std::string::npos) return true;
    return false;
  }
};

// The program binary the build made.
inline std::string Binary() {
  return KESTRANE_BINARY;
}

// The attribute of text in colours fg on bg.
inline std::uint8_t Colors(int fg, int bg) {
  return console::TextAttribute(fg, bg);
}

}  // namespace kestrane::testkit
