// The real binary and the real terminal code, driven through a private tmux
// server: what a user's terminal would show, and what it is left as.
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
#include "testkit.hpp"

namespace kestrane::terminal {
namespace {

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

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string SelfPath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// One private tmux server with one 80 x 25 pane running `command` in a fresh
// directory; the server goes when the test does.
class Tmux {
 public:
  Tmux(const std::string& term, const std::string& command) {
    static int serial = 0;
    tmux_ = "tmux -L kestrane-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial) +
            " -f /dev/null";
    // No status line (the pane gets all 25 rows), no wait after Esc, and a
    // finished pane stays to be looked at.
    Run("start-server \\; set -g escape-time 0 \\; set -g status off \\; set -g remain-on-exit on "
        "\\; new-session -d -x 80 -y 25 -c " +
        Quote(dir.path) + " " +
        Quote("env TERM=" + term + " KESTRANE_SOUND=off PS1='prompt$ ' " + command));
  }
  ~Tmux() { Run("kill-server"); }

  std::string Run(const std::string& args) const {
    return Output(tmux_ + " " + args + " 2>/dev/null");
  }
  void Keys(const std::string& names) const { Run("send-keys " + names); }
  void Type(const std::string& text) const { Run("send-keys -l " + Quote(text)); }
  std::string Screen(bool escapes = false) const {
    return Run(std::string("capture-pane -p") + (escapes ? " -e" : ""));
  }
  std::string Show(const std::string& format) const {
    std::string s = Run("display -p " + Quote(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  // Waits (up to a generous limit, for slow machines) until the pane shows
  // what `seen` looks for.
  bool WaitFor(const std::function<bool(const std::string&)>& seen) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      if (seen(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool WaitForText(const std::string& text) const {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  bool WaitForLine(const std::string& line) const {
    return WaitFor([&](const std::string& s) {
      for (const auto& l : Lines(s))
        if (l == line) return true;
      return false;
    });
  }

  testkit::TempDir dir;

 private:
  std::string tmux_;
};

// Sends a command line to the pane's shell. The terminal's settings are
// saved before and compared after, so "SANE" means they came back unchanged.
void RunInShell(const Tmux& tmux, const std::string& command) {
  tmux.Type("stty -g > before; " + command +
            "; echo EXIT=$?; stty -g > after; cmp -s before after && echo SANE");
  tmux.Keys("Enter");
}

std::string Binary() {
  return KESTRANE_BINARY;
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL_OR_SKIP("tmux"); }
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
    Tmux tmux(c.term, "sh");
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    RunInShell(tmux, Quote(Binary()));

    ASSERT_TRUE(tmux.WaitForText("Press Any Key to Continue")) << tmux.Screen();
    auto rows = Lines(tmux.Screen());
    ASSERT_EQ(rows.size(), 25u) << tmux.Screen();
    std::string across;
    for (int i = 0; i < 78; ++i) across += "─";
    EXPECT_EQ(rows[0], "┌" + across + "┐");
    EXPECT_NE(rows[24].find("Press Any Key to Continue"), std::string::npos);
    EXPECT_TRUE(rows[24].starts_with("└") && rows[24].ends_with("┘")) << rows[24];
    std::string row1 = Lines(tmux.Screen(true))[0];
    for (const auto& sgr : c.frameColours)
      EXPECT_NE(row1.find(sgr), std::string::npos) << "no " << Hex(sgr) << " in row 1";

    tmux.Keys("x");
    ASSERT_TRUE(tmux.WaitForText("M A I N   M E N U")) << tmux.Screen();
    tmux.Keys("7");
    ASSERT_TRUE(tmux.WaitForLine("prompt$")) << tmux.Screen();

    auto after = Lines(tmux.Screen());
    auto line = [&](const std::string& text) {
      for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] == text) return static_cast<int>(i);
      return -1;
    };
    int verse = line(std::string(21, ' ') + "The Word of God is living and active.");
    int exitLine = line("EXIT=0");
    int sane = line("SANE");
    int prompt = line("prompt$");
    EXPECT_GE(verse, 0) << tmux.Screen();
    EXPECT_GT(exitLine, verse) << tmux.Screen();
    EXPECT_GT(sane, exitLine) << tmux.Screen();
    EXPECT_GT(prompt, sane) << tmux.Screen();
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1") << "the shell's screen is back";
  }
}

TEST_F(TmuxTest, F1AtTheMainMenuLeavesTheProgram) {
  Tmux tmux("tmux-256color", "sh");
  ASSERT_TRUE(tmux.WaitForText("prompt$"));
  RunInShell(tmux, Quote(Binary()));
  ASSERT_TRUE(tmux.WaitForText("Press Any Key to Continue")) << tmux.Screen();
  tmux.Keys("PageDown");  // any key, an extended one too, leaves the title
  ASSERT_TRUE(tmux.WaitForText("M A I N   M E N U")) << tmux.Screen();
  tmux.Keys("F1");
  ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Screen();
  EXPECT_NE(tmux.Screen().find("The Word of God is living and active."), std::string::npos);
  EXPECT_NE(tmux.Screen().find("EXIT=0"), std::string::npos);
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
    Tmux tmux("tmux-256color", "sh");
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    RunInShell(tmux, "ulimit -c 0; sh -c 'echo $$ > kestrane.pid; exec \"$0\"' " + Quote(Binary()));
    ASSERT_TRUE(tmux.WaitForText("Press Any Key to Continue")) << tmux.Screen();
    pid_t pid = std::stoi(tmux.dir.Read("kestrane.pid"));
    ASSERT_EQ(kill(pid, c.signal), 0);
    ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("EXIT=" + std::to_string(c.status)), std::string::npos)
        << tmux.Screen();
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
  Tmux tmux("tmux-256color", "env KESTRANE_KEY_PROBE=keys.log " + Quote(SelfPath()));
  ASSERT_TRUE(tmux.WaitForText("KEY PROBE READY")) << tmux.Screen();
  tmux.Keys("F1 F5 F10 Up Down Left Right PageUp PageDown Home End DC BSpace Enter C-c Tab");
  tmux.Type("é€z");
  ASSERT_TRUE(tmux.WaitForText("keys read: 18")) << tmux.Screen();
  // A bare Esc comes through on its own, without a key after it.
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitForText("keys read: 19")) << tmux.Screen();
  tmux.Keys("q");
  ASSERT_TRUE(tmux.WaitFor([&](const std::string&) {
    return tmux.dir.Read("keys.log").ends_with("end\n");
  })) << tmux.Screen();
  const std::vector<std::string> expected = {
      "00 3B", "00 3F", "00 44", "00 48", "00 50", "00 4B", "00 4D", "00 49", "00 51", "00 47",
      "00 4F", "00 53", "08",    "0D",    "03",    "09",    "82",    "7A",    "1B",    "end",
  };
  EXPECT_EQ(Lines(tmux.dir.Read("keys.log")), expected);
}

TEST_F(TmuxTest, ResizingKeepsTheScreenAndCentresIt) {
  Tmux tmux("tmux-256color", "env KESTRANE_KEY_PROBE=keys.log " + Quote(SelfPath()));
  ASSERT_TRUE(tmux.WaitForText("KEY PROBE READY")) << tmux.Screen();
  tmux.Run("resize-window -x 60 -y 20");
  ASSERT_TRUE(tmux.WaitForText("80 columns by 25 rows")) << tmux.Screen();
  EXPECT_EQ(tmux.Screen().find("KEY PROBE READY"), std::string::npos);
  tmux.Run("resize-window -x 90 -y 29");
  ASSERT_TRUE(tmux.WaitForText("KEY PROBE READY")) << tmux.Screen();
  auto rows = Lines(tmux.Screen());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[2].find("KEY PROBE READY"), 5u) << tmux.Screen();
  tmux.Run("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux.WaitFor([](const std::string& s) { return s.starts_with("KEY PROBE READY"); }))
      << tmux.Screen();
  tmux.Keys("q");
}

}  // namespace
}  // namespace kestrane::terminal
