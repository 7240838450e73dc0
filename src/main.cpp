// Wires the real terminal, speaker, clock, pauses, printer and files to the
// program. With arguments it runs a command instead of the screens.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/study_terminal.hpp"
#include "cli/cli.hpp"
#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/files.hpp"
#include "shell/run.hpp"
#include "terminal/devices.hpp"
#include "terminal/ncurses_terminal.hpp"
#include "terminal/printers.hpp"
#include "terminal/signals.hpp"

namespace {

using namespace kestrane;

// The last lines the program leaves on the normal screen, under the shell's
// earlier output and above its next prompt.
void WriteFarewell(const shell::RunResult& result) {
  const bool colour = isatty(STDOUT_FILENO);
  for (const auto& line : result.farewell) {
    std::string text = console::Cp437ToUtf8(line);
    if (colour && !line.empty()) text = "\x1b[1;33m" + text + "\x1b[0m";
    std::fputs((text + "\n").c_str(), stdout);
  }
  std::fflush(stdout);
  if (!result.diagnostic.empty()) std::fprintf(stderr, "kestrane: %s\n", result.diagnostic.c_str());
}

// The program's screens on the real terminal, from the title to the end.
int RunInteractive() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("kestrane: the program's screens need a terminal for input and output\n", stderr);
    return 2;
  }
  terminal::InstallSignalHandlers();
  console::FileSystem files(".");
  terminal::NcursesTerminal screen;
  terminal::BellSpeaker speaker(screen, terminal::BellSpeaker::EnabledByEnvironment());
  terminal::LocalClock clock;
  terminal::SleepingPauser pauser(screen);
  terminal::MersenneRandom random;
  std::unique_ptr<console::Printer> printer = terminal::PrinterFromEnvironment();
  console::Platform platform{screen, speaker, clock, pauser, *printer, random, files};
  console::Console con(platform);

  shell::RunResult result;
  try {
    result = shell::RunProgram(con);
  } catch (...) {
    screen.Restore();
    throw;
  }
  screen.Restore();
  WriteFarewell(result);
  return result.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 1 && std::string(argv[1]) == "study") return app::RunStudyOnTerminal(argc, argv);
    if (argc > 1) return cli::RunCommand(argc, argv);
    return RunInteractive();
  } catch (const kestrane::console::Terminated& t) {
    return 128 + t.signal;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrane: %s\n", e.what());
    return 1;
  }
}
