// The real binary in a tmux pane, with its exit status.
#pragma once

#include <string>
#include <vector>

#include "kit/tmux.hpp"
#include "pty.hpp"

namespace kestrane::scenarios {

using testkit::ShellQuote;

// Where the pane's shell notes the exit status: a base of its own, so that it
// is made before the pane is started.
struct StatusDir {
  testkit::TempDir statusDir;
};

class TmuxPane : private StatusDir, public testkit::Tmux {
 public:
  // Starts the program in `dir` with the extra environment `env`; `program`
  // is the command to run in its place (a shell command line).
  explicit TmuxPane(const std::string& dir, const std::vector<std::string>& env = {},
                    const std::string& program = {})
      : Tmux(Command(env, program), "tmux-256color", dir) {}

  // The program's exit status once it has ended, else "".
  std::string ExitStatus() const {
    std::string s = statusDir.Read("status");
    if (!s.ends_with('\n')) return "";
    s.pop_back();
    return s;
  }
  std::string AwaitExit() const {
    std::string status;
    testkit::PollFor([&] { return !(status = ExitStatus()).empty(); });
    return status;
  }

 private:
  // The shell notes the exit status in a file of its own: tmux does not
  // always collect the status of a pane's process.
  std::string Command(const std::vector<std::string>& env, const std::string& program) const {
    std::string command;
    for (const auto& e : env) command += ShellQuote(e) + " ";
    return command + "sh -c " +
           ShellQuote((program.empty() ? "\"$0\"" : program) + "; echo $? > " +
                      ShellQuote(statusDir.Path("status"))) +
           " " + ShellQuote(Binary());
  }
};

}  // namespace kestrane::scenarios
