// The real binary and the real terminal code, driven through a private tmux
// server: what a user's terminal would show, and what it is left as.
#include "kit/tmux.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/failure.hpp"
#include "console/screen.hpp"
#include "terminal/ncurses_terminal.hpp"
#include "terminal/signals.hpp"

namespace kestrane::terminal {
namespace {

using testkit::Binary;
using testkit::Lines;
using testkit::ShellQuote;
using testkit::Tmux;

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", c);
    out += buf;
  }
  return out;
}

// Run as this test binary with KESTRANE_KEY_PROBE=FILE: the terminal code on
// its own, writing each key it reads to FILE until "q" ends it.
int RunKeyProbe(const char* logPath) {
  InstallSignalHandlers();
  NcursesTerminal term;
  console::Screen screen;
  screen.ShowCursor(false);
  screen.PutText("KEY PROBE READY");
  std::FILE* log = std::fopen(logPath, "w");
  int count = 0;
  try {
    for (;;) {
      term.Present(screen);
      auto k = term.ReadKey(true);
      if (!k) continue;
      if (*k == "q") {
        std::fputs("end\n", log);
        break;
      }
      std::fprintf(log, "%s\n", Hex(*k).c_str());
      std::fflush(log);
      screen.MoveCursor(2, 1);
      screen.PutText("keys read: " + std::to_string(++count));
    }
  } catch (const console::Terminated& t) {
    term.Restore();
    return 128 + t.signal;
  }
  std::fclose(log);
  term.Restore();
  return 0;
}

[[maybe_unused]] const bool probe = [] {
  if (const char* log = std::getenv("KESTRANE_KEY_PROBE")) std::exit(RunKeyProbe(log));
  return false;
}();

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Sends a command line to the pane's shell. The terminal's settings are
// saved before and compared after, so "SANE" means they came back unchanged.
void RunInShell(const Tmux& tmux, const std::string& command) {
  tmux.Type("stty -g > before; " + command +
            "; echo EXIT=$?; stty -g > after; cmp -s before after && echo SANE");
  tmux.Keys("Enter");
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::HaveTmux())
      GTEST_SKIP() << "tmux is not installed: the real terminal is not tested";
  }
};

TEST_F(TmuxTest, TitleMenuAndExitLeaveTheVerseAboveThePrompt) {
  struct Case {
    const char* term;
    std::vector<std::string> frameColours;  // in the SGR of row 1
  };
  const Case cases[] = {
      {"tmux-256color", {"\x1b[38;5;231m", "\x1b[48;5;19m"}},
      {"screen", {"\x1b[1m", "\x1b[37m", "\x1b[44m"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    Tmux tmux("sh", c.term);
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    RunInShell(tmux, ShellQuote(Binary()));

    ASSERT_TRUE(tmux.WaitForText("Press Any Key to Continue")) << tmux.Capture();
    auto rows = Lines(tmux.Capture());
    ASSERT_EQ(rows.size(), 25u) << tmux.Capture();
    std::string across;
    for (int i = 0; i < 78; ++i) across += "─";
    EXPECT_EQ(rows[0], "┌" + across + "┐");
    EXPECT_NE(rows[24].find("Press Any Key to Continue"), std::string::npos);
    EXPECT_TRUE(rows[24].starts_with("└") && rows[24].ends_with("┘")) << rows[24];
    std::string row1 = Lines(tmux.Capture(true))[0];
    for (const auto& sgr : c.frameColours)
      EXPECT_NE(row1.find(sgr), std::string::npos) << "no " << Hex(sgr) << " in row 1";

    tmux.Keys("x");
    ASSERT_TRUE(tmux.WaitForText("M A I N   M E N U")) << tmux.Capture();
    tmux.Keys("7");
    ASSERT_TRUE(tmux.WaitForLine("prompt$")) << tmux.Capture();

    auto after = Lines(tmux.Capture());
    auto line = [&](const std::string& text) {
      for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] == text) return static_cast<int>(i);
      return -1;
    };
    int verse = line(std::string(21, ' ') + "The Word of God is living and active.");
    int exitLine = line("EXIT=0");
    int sane = line("SANE");
    int prompt = line("prompt$");
    EXPECT_GE(verse, 0) << tmux.Capture();
    EXPECT_GT(exitLine, verse) << tmux.Capture();
    EXPECT_GT(sane, exitLine) << tmux.Capture();
    EXPECT_GT(prompt, sane) << tmux.Capture();
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1") << "the shell's screen is back";
  }
}

TEST_F(TmuxTest, F1AtTheMainMenuLeavesTheProgram) {
  Tmux tmux("sh");
  ASSERT_TRUE(tmux.WaitForText("prompt$"));
  RunInShell(tmux, ShellQuote(Binary()));
  ASSERT_TRUE(tmux.WaitForText("Press Any Key to Continue")) << tmux.Capture();
  tmux.Keys("PageDown");  // any key, an extended one too, leaves the title
  ASSERT_TRUE(tmux.WaitForText("M A I N   M E N U")) << tmux.Capture();
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Capture();
  EXPECT_NE(tmux.Capture().find("The Word of God is living and active."), std::string::npos);
  EXPECT_NE(tmux.Capture().find("EXIT=0"), std::string::npos);
}

TEST_F(TmuxTest, SignalsAndCrashesRestoreTheTerminal) {
  struct Case {
    int signal;
    const char* name;
    int status;  // as the shell reports it
  };
  const Case cases[] = {
      {SIGTERM, "TERM", 128 + SIGTERM},  // these end the program in order
      {SIGHUP, "HUP", 128 + SIGHUP},    {SIGINT, "INT", 128 + SIGINT},
      {SIGSEGV, "SEGV", 128 + SIGSEGV},  // these still kill it, after the terminal is back
      {SIGABRT, "ABRT", 128 + SIGABRT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tmux tmux("sh");
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    RunInShell(tmux,
               "ulimit -c 0; sh -c 'echo $$ > kestrane.pid; exec \"$0\"' " + ShellQuote(Binary()));
    ASSERT_TRUE(tmux.WaitForText("Press Any Key to Continue")) << tmux.Capture();
    pid_t pid = std::stoi(tmux.dir.Read("kestrane.pid"));
    ASSERT_EQ(kill(pid, c.signal), 0);
    ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Capture();
    EXPECT_NE(tmux.Capture().find("EXIT=" + std::to_string(c.status)), std::string::npos)
        << tmux.Capture();
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1");
  }
}

TEST(Binary, RefusesToRunWithoutATerminal) {
  std::string command = "'" + Binary() + "' < /dev/null > /dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The keys as a terminal sends them, through the terminal code alone.
TEST_F(TmuxTest, KeysArriveAsTheProgramKnowsThem) {
  Tmux tmux("env KESTRANE_KEY_PROBE=keys.log " + ShellQuote(SelfPath()));
  ASSERT_TRUE(tmux.WaitForText("KEY PROBE READY")) << tmux.Capture();
  tmux.Keys("F1 F5 F10 Up Down Left Right PageUp PageDown Home End DC BSpace Enter C-c Tab");
  tmux.Type("é€z");
  ASSERT_TRUE(tmux.WaitForText("keys read: 18")) << tmux.Capture();
  // A bare Esc comes through on its own, without a key after it.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("keys read: 19")) << tmux.Capture();
  tmux.Keys("q");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) {
    return tmux.dir.Read("keys.log").ends_with("end\n");
  })) << tmux.Capture();
  const std::vector<std::string> expected = {
      "00 3B", "00 3F", "00 44", "00 48", "00 50", "00 4B", "00 4D", "00 49", "00 51", "00 47",
      "00 4F", "00 53", "08",    "0D",    "03",    "09",    "82",    "7A",    "1B",    "end",
  };
  EXPECT_EQ(Lines(tmux.dir.Read("keys.log")), expected);
}

TEST_F(TmuxTest, ResizingKeepsTheScreenAndCentresIt) {
  Tmux tmux("env KESTRANE_KEY_PROBE=keys.log " + ShellQuote(SelfPath()));
  ASSERT_TRUE(tmux.WaitForText("KEY PROBE READY")) << tmux.Capture();
  tmux.Run("resize-window -x 60 -y 20");
  ASSERT_TRUE(tmux.WaitForText("80 columns by 25 rows")) << tmux.Capture();
  EXPECT_EQ(tmux.Capture().find("KEY PROBE READY"), std::string::npos);
  tmux.Run("resize-window -x 90 -y 29");
  ASSERT_TRUE(tmux.WaitForText("KEY PROBE READY")) << tmux.Capture();
  auto rows = Lines(tmux.Capture());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[2].find("KEY PROBE READY"), 5u) << tmux.Capture();
  tmux.Run("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.starts_with("KEY PROBE READY"); }))
      << tmux.Capture();
  tmux.Keys("q");
}

}  // namespace
}  // namespace kestrane::terminal
