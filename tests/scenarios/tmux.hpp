// The real binary in an 80 x 25 pane of a private tmux server, typed at with
// send-keys and read back with capture-pane: the screen as a person's
// terminal shows it.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pty.hpp"
#include "testkit.hpp"

namespace kestrane::scenarios {

inline std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class TmuxPane {
 public:
  // Starts the program in `dir` with the extra environment `env`; `program`
  // is the command to run in its place (a shell command line).
  TmuxPane(const std::string& dir, const std::vector<std::string>& env = {},
           const std::string& program = {}) {
    static int serial = 0;
    server_ = "tmux -L kestrane-scenario-" + std::to_string(::getpid()) + "-" +
              std::to_string(++serial) + " -f /dev/null";
    // The shell notes the exit status in a file of its own: tmux does not
    // always collect the status of a pane's process.
    std::string command = "env TERM=tmux-256color KESTRANE_SOUND=off";
    for (const auto& e : env) command += " " + ShellQuote(e);
    command += " sh -c " +
               ShellQuote((program.empty() ? "\"$0\"" : program) + "; echo $? > " +
                          ShellQuote(status_.Path("status"))) +
               " " + ShellQuote(Binary());
    // No status line, no wait after Esc, and the pane stays when the
    // program has ended so its last screen and status can be read.
    Run("start-server \\; set -g escape-time 0 \\; set -g status off \\; set -g remain-on-exit on "
        "\\; new-session -d -x 80 -y 25 -c " +
        ShellQuote(dir) + " " + ShellQuote(command));
  }
  ~TmuxPane() { Run("kill-server"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Key names as tmux knows them: "Enter", "Escape", "Space", "PageDown".
  void Keys(const std::string& names) const { Run("send-keys " + names); }
  void Type(const std::string& text) const { Run("send-keys -l " + ShellQuote(text)); }

  // The 25 rows, each padded with blanks to 80 columns.
  std::vector<std::string> Rows() const {
    std::string text = Run("capture-pane -p -N");
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (at < text.size() && rows.size() < 25) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(at, end - at));
      at = end + 1;
    }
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

  // Waits until `seen` holds for the screen and the screen has stopped
  // changing; throws with the screen when it does not come.
  void AwaitScreen(const std::function<bool(const std::string&)>& seen,
                   const std::string& what) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string last;
    while (std::chrono::steady_clock::now() < end) {
      std::string now = Screen();
      if (seen(now) && now == last) return;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("waited in vain for " + what + " on:\n" + Screen());
  }
  void Await(const std::string& text) const {
    AwaitScreen([&](const std::string& s) { return s.find(text) != std::string::npos; },
                "\"" + text + "\"");
  }

  // The program's exit status once it has ended, else "".
  std::string ExitStatus() const {
    std::string s = status_.Read("status");
    if (!s.ends_with('\n')) return "";
    s.pop_back();
    return s;
  }
  std::string AwaitExit() const {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      std::string s = ExitStatus();
      if (!s.empty()) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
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

 private:
  static std::string Pad(std::string row) {
    int cols = 0;
    for (unsigned char b : row)
      if ((b & 0xC0) != 0x80) ++cols;
    if (cols < 80) row += std::string(static_cast<std::size_t>(80 - cols), ' ');
    return row;
  }
  std::string Run(const std::string& args) const {
    std::string out;
    if (std::FILE* p = ::popen((server_ + " " + args + " 2>/dev/null").c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  testkit::TempDir status_;
  std::string server_;
};

}  // namespace kestrane::scenarios
