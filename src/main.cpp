// Wires the real terminal, speaker, clock, pauses, printer and files to the
// program. With arguments it runs a command instead of the screens.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/make_platform.hpp"
#include "app/study_terminal.hpp"
#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "base/notes.hpp"
#include "cli/cli.hpp"
#include "cli/standard_streams.hpp"
#include "console/console.hpp"
#include "shell/run.hpp"
#include "terminal/ncurses_terminal.hpp"
#include "terminal/signals.hpp"

namespace {

using namespace kestrane;

// The last lines the program leaves on the normal screen, under the shell's
// earlier output and above its next prompt.
void WriteFarewell(const shell::RunResult& result) {
  const bool colour = isatty(STDOUT_FILENO);
  for (const auto& line : result.farewell) {
    std::string text = console::Cp437ToUtf8(line);
    if (colour && !line.empty()) text.insert(0, "\x1b[1;33m").append("\x1b[0m");
    std::fputs((text + "\n").c_str(), stdout);
  }
  std::fflush(stdout);
  if (!result.diagnostic.empty()) std::fprintf(stderr, "kestrane: %s\n", result.diagnostic.c_str());
}

// The program's screens on the real terminal, from the title to the end.
// `kestrane serve` is the program kestrane-serve beside this one (the build
// tree) or in the modules' folder (an installed one), told which program
// each page runs.
int ExecServe(int argc, char** argv) {
  std::array<char, 4096> self{};
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) {
    std::perror("kestrane: serve: cannot find the program");
    return 1;
  }
  const std::filesystem::path program(std::string(self.data(), static_cast<std::size_t>(n)));
  const std::filesystem::path dir = program.parent_path();
  std::vector<std::filesystem::path> tried;
  for (const auto& candidate :
       {dir / "kestrane-serve",
        (dir / KESTRANE_MODULE_RELDIR / "kestrane-serve").lexically_normal()}) {
    tried.push_back(candidate);
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    std::vector<std::string> args = {candidate.string(), program.string()};
    args.insert(args.end(), argv + 1, argv + argc);
    std::vector<char*> v;
    v.reserve(args.size() + 1);
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    ::execv(candidate.c_str(), v.data());
    std::fprintf(stderr, "kestrane: serve: cannot start %s: %s\n", candidate.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr,
               "kestrane: serve: the server program kestrane-serve is not installed with the "
               "program (looked for %s and %s); reinstall KESTRANE (make install)\n",
               tried[0].c_str(), tried[1].c_str());
  return 1;
}

int RunInteractive() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("kestrane: the program's screens need a terminal for input and output\n", stderr);
    return 2;
  }
  terminal::InstallSignalHandlers();
  console::FileSystem files(".");
  // Notes (a file left alone, a printout not made) wait until the screens are gone.
  console::HoldNotes(true);
  terminal::NcursesTerminal screen;
  auto platform = app::MakePlatform(screen, files);
  console::Console con(platform->platform());

  shell::RunResult result;
  try {
    result = shell::RunProgram(con);
  } catch (...) {
    screen.Restore();
    throw;
  }
  screen.Restore();
  WriteFarewell(result);
  for (const std::string& note : console::TakeHeldNotes())
    std::fprintf(stderr, "kestrane: %s\n", note.c_str());
  if (int sig = terminal::PendingSignal(); result.exitCode == 128 + sig)
    terminal::EndAsSignalled(sig);
  return result.exitCode;
}

// True when standard output is a pipe nobody reads any more.
bool OutputReaderGone() {
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
}

// A command goes on when standard error is closed (a warning nobody reads
// is no reason to leave a file half made). When its standard output is
// closed (`kestrane scores | head`), it ends quietly with the status of a
// broken pipe, as the usual tools do.
int RunCommandLine(int argc, char** argv) {
  terminal::IgnoreBrokenPipes();
  int status = cli::RunCommand(argc, argv, {.study = app::RunStudyOnTerminal});
  cli::StandardOutput().flush();
  std::fflush(stdout);
  if ((cli::StandardOutput().bad() || std::ferror(stdout)) && OutputReaderGone())
    return 128 + SIGPIPE;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 1 && std::string(argv[1]) == "serve") return ExecServe(argc, argv);
    if (argc > 1) return RunCommandLine(argc, argv);
    return RunInteractive();
  } catch (const kestrane::console::Terminated& t) {
    return 128 + t.signal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrane: %s\n", e.what());
    return 1;
  }
}
