// A command in an 80 x 25 pane of a private tmux server, typed at with
// send-keys and read back with capture-pane: the screen as a person's
// terminal shows it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testkit.hpp"

namespace kestrane::testkit {

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What a shell command line writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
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

// Polls `done` every 20 ms for up to 15 s (generous, for slow machines).
inline bool PollFor(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The menus a test's work starts from.
enum class Menu { Main, Edit };

class Tmux {
 public:
  // `command` (a shell command line) in `directory`, by default a fresh one
  // (`dir`), with TERM=`term`.
  explicit Tmux(const std::string& command, const std::string& term = "tmux-256color",
                const std::string& directory = {}) {
    static int serial = 0;
    server_ = "tmux -L kestrane-test-" + std::to_string(::getpid()) + "-" +
              std::to_string(++serial) + " -f /dev/null";
    // No status line (the pane gets all 25 rows), no wait after Esc, a
    // finished pane stays to be looked at, and every bell is counted.
    Run("start-server \\; set -g escape-time 0 \\; set -g status off \\; set -g remain-on-exit on "
        "\\; set-hook -g alert-bell " +
        ShellQuote("run-shell \"echo >> " + dir.Path("bells") + "\"") +
        " \\; new-session -d -x 80 -y 25 -c " +
        ShellQuote(directory.empty() ? dir.path : directory) + " " +
        ShellQuote("env TERM=" + term + " KESTRANE_SOUND=off PS1='prompt$ ' " + command));
  }
  ~Tmux() { Run("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::string Run(const std::string& args) const {
    return CommandOutput(server_ + " " + args + " 2>/dev/null");
  }
  // Key names as tmux knows them: "Enter", "Escape", "Space", "PageDown".
  void Keys(const std::string& names) const { Run("send-keys " + names); }
  void Type(const std::string& text) const { Run("send-keys -l " + ShellQuote(text)); }
  // The pane as capture-pane gives it (trailing blanks cut), with its
  // colour escapes when asked.
  std::string Capture(bool escapes = false) const {
    return Run(std::string("capture-pane -p") + (escapes ? " -e" : ""));
  }
  std::string Show(const std::string& format) const {
    std::string s = Run("display -p " + ShellQuote(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }

  // The 25 rows, each padded with blanks to 80 columns.
  std::vector<std::string> Rows() const {
    auto rows = Lines(Run("capture-pane -p -N"));
    rows.resize(25);
    for (auto& r : rows) r = Pad(r);
    return rows;
  }
  std::string Row(int r) const { return Rows()[static_cast<std::size_t>(r - 1)]; }
  // `n` columns of row r from column c, all from 1.
  std::string Text(int r, int c, int n) const { return Cut(Row(r), c, n); }
  std::string Screen() const {
    std::string out;
    for (const auto& r : Rows()) out += r + "\n";
    return out;
  }
  bool Has(const std::string& text) const { return Screen().find(text) != std::string::npos; }

  // True once the pane shows what `seen` looks for.
  bool WaitFor(const std::function<bool(const std::string&)>& seen) const {
    return PollFor([&] { return seen(Capture()); });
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
  // Waits until `seen` holds for the screen and the screen has stopped
  // changing; throws with the screen when it does not come.
  void AwaitScreen(const std::function<bool(const std::string&)>& seen,
                   const std::string& what) const {
    std::string last;
    bool done = PollFor([&] {
      std::string now = Screen();
      bool stable = seen(now) && now == last;
      last = now;
      return stable;
    });
    if (!done) throw std::runtime_error("waited in vain for " + what + " on:\n" + Screen());
  }
  void Await(const std::string& text) const {
    AwaitScreen([&](const std::string& s) { return s.find(text) != std::string::npos; },
                "\"" + text + "\"");
  }

  // From the title screen to `menu`: any key past the title, then 4 for the
  // edit menu, each key once the screen before it has settled. Throws with
  // the screen when one of them does not come.
  void GoTo(Menu menu) const {
    Await("Press Any Key to Continue");
    Keys("Space");
    Await("M A I N   M E N U");
    if (menu == Menu::Main) return;
    Keys("4");
    Await("E D I T   M E N U");
  }

  // The bells the pane has rung (the program's tones, when its sound is on).
  int Bells() const { return static_cast<int>(Lines(dir.Read("bells")).size()); }
  // True once the pane has rung more than `before` bells.
  bool WaitForBell(int before) const {
    return PollFor([&] { return Bells() > before; });
  }

  // Cells of a UTF-8 row: the box drawing characters take one column each.
  static std::string Cut(const std::string& row, int c, int n) {
    std::string out;
    int col = 1;
    for (std::size_t i = 0; i < row.size();) {
      std::size_t len = 1;
      auto b = static_cast<unsigned char>(row[i]);
      if (b >= 0xF0)
        len = 4;
      else if (b >= 0xE0)
        len = 3;
      else if (b >= 0xC0)
        len = 2;
      if (col >= c && col < c + n) out += row.substr(i, len);
      i += len;
      ++col;
    }
    return out;
  }

  TempDir dir;

 private:
  static std::string Pad(std::string row) {
    int cols = 0;
    for (unsigned char b : row)
      if ((b & 0xC0) != 0x80) ++cols;
    if (cols < 80) row += std::string(static_cast<std::size_t>(80 - cols), ' ');
    return row;
  }
  std::string server_;
};

}  // namespace kestrane::testkit
