// The real binary and the real terminal code, driven through a private tmux
// server: what a user's terminal would show, and what it is left as.
// Needs tmux, tic and stty (Debian packages tmux, ncurses-bin, coreutils).
#include "kit/tmux.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "console/screen.hpp"
#include "terminal/ncurses_terminal.hpp"
#include "terminal/printers.hpp"
#include "terminal/signals.hpp"

namespace kestrane::terminal {
namespace {

using testkit::Binary;
using testkit::CommandOutput;
using testkit::Lines;
using testkit::Menu;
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
// The command line spells it "SA""NE": a long line wraps, and a row of the
// command itself must never read as the answer.
void RunInShell(const Tmux& tmux, const std::string& command) {
  tmux.Type("stty -g > before; " + command +
            "; echo EXIT=$?; stty -g > after; cmp -s before after && echo SA\"\"NE");
  tmux.Keys("Enter");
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
      {SIGHUP, "HUP", 128 + SIGHUP},
      {SIGINT, "INT", 128 + SIGINT},
      // and so do all the others that end a process, then with their own status
      {SIGQUIT, "QUIT", 128 + SIGQUIT},
      {SIGUSR1, "USR1", 128 + SIGUSR1},
      {SIGUSR2, "USR2", 128 + SIGUSR2},
      {SIGALRM, "ALRM", 128 + SIGALRM},
      {SIGVTALRM, "VTALRM", 128 + SIGVTALRM},
      {SIGPROF, "PROF", 128 + SIGPROF},
      {SIGXCPU, "XCPU", 128 + SIGXCPU},
      {SIGPOLL, "POLL", 128 + SIGPOLL},
      {SIGPWR, "PWR", 128 + SIGPWR},
      {SIGRTMIN + 1, "RTMIN+1", 128 + SIGRTMIN + 1},
      {SIGSYS, "SYS", 128 + SIGSYS},     // like a crash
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

// `sh -c 'kestrane; echo NEXT'`: one blank row stands between the verse's
// last line and the shell's next output, whichever way the program is left.
TEST_F(TmuxTest, TheClosingVerseEndsWithABlankRow) {
  for (const char* leave : {"7", "F1"}) {
    SCOPED_TRACE(leave);
    Tmux tmux("sh -c " + ShellQuote(ShellQuote(Binary()) + "; echo NEXT"));
    tmux.GoTo(Menu::Main);
    tmux.Keys(leave);
    ASSERT_TRUE(tmux.WaitForLine("NEXT")) << tmux.Screen();
    auto rows = Lines(tmux.Capture());
    int last = -1, next = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == std::string(21, ' ') + "the heart. (Hebrews 4:12).")
        last = static_cast<int>(i);
      if (rows[i] == "NEXT") next = static_cast<int>(i);
    }
    ASSERT_GE(last, 0) << tmux.Screen();
    EXPECT_EQ(next, last + 2) << tmux.Screen();
    EXPECT_EQ(rows[static_cast<std::size_t>(last + 1)], "") << tmux.Screen();
  }
}

// Stopped from outside (SIGSTOP cannot be caught, SIGTSTP goes through
// curses), the terminal meanwhile set back to cooked mode, its paste mode
// turned off and written on, then continued with `fg`: the program's modes
// are back (a key counts without Enter, nothing echoes, a paste is told from
// typing) and its whole screen is painted again.
TEST_F(TmuxTest, StopAndContinueRestoreTheModesAndTheScreen) {
  for (int stop : {SIGSTOP, SIGTSTP}) {
    SCOPED_TRACE(stop == SIGSTOP ? "SIGSTOP" : "SIGTSTP");
    Tmux tmux("sh");
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    tmux.Type("sh -c 'echo $$ > kestrane.pid; exec \"$0\"' " + ShellQuote(Binary()));
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitForText("Press Any Key to Continue")) << tmux.Screen();
    const std::string title = tmux.Screen();
    pid_t pid = std::stoi(tmux.dir.Read("kestrane.pid"));
    const std::string tty = tmux.Show("#{pane_tty}");
    ASSERT_EQ(kill(pid, stop), 0);
    ASSERT_TRUE(tmux.WaitForText("Stopped")) << tmux.Screen();
    ASSERT_EQ(std::system(("stty -F " + ShellQuote(tty) + " sane").c_str()), 0);
    tmux.Type("printf '\\033[?2004l'; fg");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor([&](const std::string& s) { return s == title; })) << tmux.Screen();
    std::string modes = CommandOutput("stty -a -F " + ShellQuote(tty));
    EXPECT_NE(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find("-echo "), std::string::npos) << modes;
    // A paste is no key press: the title stays.
    tmux.Run("set-buffer x \\; paste-buffer -p");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tmux.Screen(), title);
    tmux.Keys("x");
    ASSERT_TRUE(tmux.WaitForText("M A I N   M E N U")) << tmux.Screen();
    EXPECT_EQ(tmux.Show("#{alternate_on}"), "1");
  }
}

// A terminal that cannot put the cursor on a row and column is refused at
// start, as an unknown one is: one message, and the terminal as it was.
TEST_F(TmuxTest, ATerminalWithoutCursorAddressingIsRefused) {
  Tmux tmux("sh");
  ASSERT_TRUE(tmux.WaitForText("prompt$"));
  // A description with everything but cursor addressing.
  tmux.dir.Write("nocup.ti",
                 "nocup|a screen without cursor addressing,\n\tcols#80, lines#25,\n"
                 "\tbel=^G, clear=\\E[H\\E[J, cr=\\r, cud1=\\n, ind=\\n,\n");
  ASSERT_EQ(std::system(("tic -o " + ShellQuote(tmux.dir.Path("terminfo")) + " " +
                         ShellQuote(tmux.dir.Path("nocup.ti")) + " 2>/dev/null")
                            .c_str()),
            0)
      << "tic (Debian package ncurses-bin) could not compile a terminal description";
  for (const char* term : {"dumb", "nocup", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    tmux.Run("send-keys -R \\; clear-history");
    tmux.Type("clear");
    tmux.Keys("Enter");
    RunInShell(tmux, std::string("TERMINFO=terminfo TERM=") + term + " " + ShellQuote(Binary()));
    ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Screen();
    std::string screen = tmux.Screen();
    EXPECT_NE(screen.find("kestrane: cannot use the terminal type \"" + std::string(term) + "\""),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("EXIT=1"), std::string::npos) << screen;
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1");
  }
  // A size no terminal has, from the environment: that is what is named.
  tmux.Run("send-keys -R \\; clear-history");
  tmux.Type("clear");
  tmux.Keys("Enter");
  RunInShell(tmux, "COLUMNS=-1 LINES=99999 " + ShellQuote(Binary()));
  ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Screen();
  const std::string screen = tmux.Screen();
  EXPECT_NE(screen.find("size LINES=99999 COLUMNS=-1 from"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("terminal type"), std::string::npos) << screen;
}

// A printer that is a FIFO nobody reads, as a printer that is off line: the
// test line times out, the main menu is back; Ctrl-C or SIGTERM during the
// wait end the program at once, with the terminal as it was.
TEST_F(TmuxTest, AFifoPrinterNobodyReadsNeverHangsTheProgram) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    std::function<void(const Tmux&)> interrupt;  // nothing: wait for the timeout
    const char* exit;
    bool atOnce;  // else when the wait ends
  };
  const Case cases[] = {
      {"the timeout", nullptr, "EXIT=0", false},
      {"Ctrl-C", [](const Tmux& t) { t.Keys("C-c"); }, "EXIT=0", true},
      {"SIGTERM", [](const Tmux& t) { ::kill(std::stoi(t.dir.Read("kestrane.pid")), SIGTERM); },
       "EXIT=143", true},
      {"F1, which ends the program from the menu the timeout brings back",
       [](const Tmux& t) { t.Keys("F1"); }, "EXIT=0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tmux tmux("sh");
    ASSERT_EQ(::mkfifo(tmux.dir.Path("lpt1").c_str(), 0644), 0);
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    RunInShell(tmux, "KESTRANE_PRINTER=lpt1 sh -c 'echo $$ > kestrane.pid; exec \"$0\"' " +
                         ShellQuote(Binary()));
    tmux.GoTo(Menu::Main);
    tmux.Keys("3");
    ASSERT_TRUE(tmux.WaitForText("Is Your PRINTER ONLINE and")) << tmux.Screen();
    tmux.Keys("y");
    auto asked = Clock::now();
    if (!c.interrupt) {
      ASSERT_TRUE(tmux.WaitFor([](const std::string& s) {
        return s.find("M A I N   M E N U") != std::string::npos &&
               s.find("PRINTER ONLINE") == std::string::npos;
      })) << tmux.Screen();
      auto took = Clock::now() - asked;
      EXPECT_GE(took, DeviceTimeout - std::chrono::milliseconds(200));
      EXPECT_LT(took, DeviceTimeout + std::chrono::seconds(2));
      tmux.Keys("7");
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well into the wait
      auto sent = Clock::now();
      c.interrupt(tmux);
      ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Screen();
      if (c.atOnce)
        EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
      else
        EXPECT_GE(Clock::now() - asked, DeviceTimeout - std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find(c.exit), std::string::npos) << tmux.Screen();
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1");
  }
}

// An lp that never exits (with a helper of its own): Ctrl-C or SIGTERM
// while the printout waits on it end the program at once, end lp's whole
// process group, restore the terminal and say the printout was not made.
TEST_F(TmuxTest, AStalledLpIsEndedWithItsGroupByCtrlCOrSigterm) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    std::function<void(const Tmux&)> interrupt;
    const char* exit;
  };
  const Case cases[] = {
      {"Ctrl-C", [](const Tmux& t) { t.Keys("C-c"); }, "EXIT=0"},
      {"SIGTERM", [](const Tmux& t) { ::kill(std::stoi(t.dir.Read("kestrane.pid")), SIGTERM); },
       "EXIT=143"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Tmux tmux("sh");
    ::mkdir(tmux.dir.Path("bin").c_str(), 0755);
    tmux.dir.Write("bin/lp",
                   "#!/bin/sh\ncat > /dev/null\nsleep 300 &\necho $! > helper.pid\nwait\n");
    ::chmod(tmux.dir.Path("bin/lp").c_str(), 0755);
    tmux.dir.Write("W.PAK", std::string("JOHN 11:35") + std::string(431, ' '));
    ASSERT_TRUE(tmux.WaitForText("prompt$"));
    RunInShell(tmux,
               "PATH=\"$PWD/bin:$PATH\" KESTRANE_PRINTER=lp sh -c 'echo $$ > kestrane.pid; "
               "exec \"$0\"' " +
                   ShellQuote(Binary()));
    tmux.GoTo(Menu::Main);
    tmux.Keys("3");
    ASSERT_TRUE(tmux.WaitForText("Is Your PRINTER ONLINE and")) << tmux.Screen();
    tmux.Keys("y");
    ASSERT_TRUE(tmux.WaitForText("name (i.e., WORD.PAK):")) << tmux.Screen();
    tmux.Type("W.PAK");
    tmux.Keys("Enter");
    ASSERT_TRUE(testkit::PollFor([&] { return tmux.dir.Exists("helper.pid"); })) << tmux.Screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the wait
    auto sent = Clock::now();
    c.interrupt(tmux);
    ASSERT_TRUE(tmux.WaitForLine("SANE")) << tmux.Screen();
    EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
    EXPECT_NE(tmux.Screen().find(c.exit), std::string::npos) << tmux.Screen();
    EXPECT_NE(tmux.Screen().find("printout not printed: lp was still running"), std::string::npos)
        << tmux.Screen();
    EXPECT_EQ(tmux.Show("#{alternate_on} #{cursor_flag}"), "0 1");
    const pid_t helper = std::stoi(tmux.dir.Read("helper.pid"));
    EXPECT_TRUE(testkit::PollFor([&] { return ::kill(helper, 0) != 0; }))
        << "lp's helper still runs";
  }
}

// The terminal's bracketed paste: a paste of 440 characters into card entry
// fills the reference and the six lines, and the rest of it answers neither
// question: no card is written until a key is typed.
TEST_F(TmuxTest, APasteIntoCardEntryAnswersNoQuestion) {
  Tmux tmux(ShellQuote(Binary()));
  tmux.GoTo(Menu::Edit);
  tmux.Keys("2");
  ASSERT_TRUE(tmux.WaitForText("create by typing the complete file name:")) << tmux.Screen();
  tmux.Type("P.PAK");
  tmux.Keys("Enter");
  ASSERT_TRUE(tmux.WaitForText("P.PAK - VERSE 1")) << tmux.Screen();
  std::string paste;
  while (paste.size() < 440) paste += "YyNn ";
  paste.resize(440);
  tmux.Run("set-buffer " + ShellQuote(paste) + " \\; paste-buffer -p");
  ASSERT_TRUE(tmux.WaitForText("Is everything typed above correct (Y/N)?")) << tmux.Screen();
  // The whole paste has been read (its last field is full) and left alone.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_NE(tmux.Screen().find("Is everything typed above correct (Y/N)?"), std::string::npos)
      << tmux.Screen();
  EXPECT_EQ(tmux.dir.Read("P.PAK"), "") << "a card nobody confirmed was written";
  tmux.Keys("Y");
  ASSERT_TRUE(tmux.WaitForText("Any More Verses (Y/N)?")) << tmux.Screen();
  EXPECT_EQ(tmux.dir.Read("P.PAK").size(), 441u);
  EXPECT_EQ(tmux.dir.Read("P.PAK").substr(0, 15), paste.substr(0, 15));
  tmux.Keys("N");
  ASSERT_TRUE(tmux.WaitForText("E D I T   M E N U")) << tmux.Screen();
}

// A printer that takes its bytes slowly (a FIFO nobody reads yet): while the
// printout waits on it, the terminal shows the PRINTING box.
TEST_F(TmuxTest, ASlowPrinterShowsThePrintingBox) {
  Tmux tmux("env KESTRANE_PRINTER=printer.fifo " + ShellQuote(Binary()));
  ASSERT_EQ(mkfifo(tmux.dir.Path("printer.fifo").c_str(), 0600), 0);
  // Open for reading now, so the program's open does not wait; read later.
  int reader = open(tmux.dir.Path("printer.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // A pipe of 4 KiB: the printout has to wait for its reader.
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  // 120 cards: far more than a pipe holds.
  std::string pak;
  for (int c = 1; c <= 120; ++c) {
    std::string ref = "CARD " + std::to_string(c);
    pak += ref + std::string(15 - ref.size(), ' ');
    for (int line = 0; line < 6; ++line)
      pak += "\\" + std::string(70, static_cast<char>('a' + line));
  }
  tmux.dir.Write("BIG.PAK", pak);
  tmux.GoTo(Menu::Main);
  tmux.Keys("3");
  ASSERT_TRUE(tmux.WaitForText("does it have paper?")) << tmux.Screen();
  tmux.Keys("Y");
  ASSERT_TRUE(tmux.WaitForText("Select the Memory PAK")) << tmux.Screen();
  tmux.Type("BIG.PAK");
  tmux.Keys("Enter");
  bool shown = tmux.WaitForText("PRINTING BIG.PAK - PLEASE STANDBY");
  EXPECT_TRUE(shown) << tmux.Screen();
  // Now take the printout, so the program can go on to the menu.
  std::string printed;
  EXPECT_TRUE(tmux.WaitFor([&](const std::string& screen) {
    char buf[65536];
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0)
      printed.append(buf, static_cast<std::size_t>(n));
    return screen.find("M A I N   M E N U") != std::string::npos;
  })) << tmux.Screen();
  EXPECT_NE(printed.find("CARD 120"), std::string::npos);
  close(reader);
}

// Runs the binary in `dir` with `args`; the descriptor `closed` (1 or 2) is
// a pipe whose reader has already gone, the other goes to `otherFile`.
// Returns the wait status.
int RunIntoAClosedPipe(const std::string& dir, const std::vector<std::string>& args, int closed,
                       const std::string& otherFile) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int other = open(otherFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fds[1], closed);
    dup2(other, closed == 1 ? 2 : 1);
    std::vector<char*> argv;
    std::string bin = Binary();
    argv.push_back(bin.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test runner may have SIGPIPE ignored; the program must not rely on it.
    signal(SIGPIPE, SIG_DFL);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Nobody reads standard error (`import ... 2>&1 >/dev/null | head -1`): the
// import still makes the PAK, and ends with its own status.
TEST(Binary, AClosedStandardErrorDoesNotStopAnImport) {
  testkit::TempDir dir;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "A REFERENCE TOO LONG " + std::to_string(i) + "\tx\n";
  text += "JOHN 3:16\tFor God so loved the world\n";
  dir.Write("big.txt", text);
  int status = RunIntoAClosedPipe(dir.path, {"import", "big.txt", "X.PAK"}, 2, dir.Path("out"));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);  // done, some cards refused
  EXPECT_EQ(dir.Read("X.PAK").size(), 441u);
  EXPECT_NE(dir.Read("out").find("Added 1 card"), std::string::npos) << dir.Read("out");
}

// Nobody reads standard output (`scores | head` once head has gone): the
// command ends at once, silently, with the status of a broken pipe.
TEST(Binary, ScoresIntoAClosedPipeEndQuietly) {
  testkit::TempDir dir;
  std::string log;
  for (int i = 0; i < 20000; ++i) log += "\"12-01-2026\",\"08:00:00\",\"WORD\",\"R--V\",25,40\r\n";
  dir.Write("SCORE.DAT", log);
  for (const char* mode : {"--csv", "--chart", "SCORE.DAT"}) {
    SCOPED_TRACE(mode);
    int status = RunIntoAClosedPipe(dir.path, {"scores", mode}, 1, dir.Path("err"));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
    EXPECT_EQ(dir.Read("err"), "");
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
