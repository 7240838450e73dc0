#include "app/study_terminal.hpp"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "console/console.hpp"
#include "console/failure.hpp"
#include "console/files.hpp"
#include "recall/session.hpp"
#include "study/commands.hpp"
#include "terminal/devices.hpp"
#include "terminal/ncurses_terminal.hpp"
#include "terminal/signals.hpp"
#include "text/engine.hpp"

namespace kestrane::app {

namespace {

// Study prints nothing.
class NoPrinter : public console::Printer {
 public:
  void Send(std::string_view) override {}
  void EndJob() override {}
};

}  // namespace

int RunStudyOnTerminal(int argc, char** argv) {
  std::vector<std::string> args(argv + 2, argv + argc);
  study::StudyArgs a;
  recall::RecallOptions r;  // typed recall, hints, passages in order
  std::string bad = recall::TakeRecallArgs(args, r);
  if (bad.empty()) bad = study::ParseStudyArgs(args, a);
  if (!bad.empty()) {
    std::cerr << "kestrane: study: " << bad << "\n" << cli::UsageErrorTail("study");
    return 2;
  }
  if (a.help) {
    std::cout << cli::HelpOf("study");
    return 0;
  }
  // Typing, hints and passages in order all find the words of a verse,
  // through the text module; study without them never needs it.
  if (r.wanted) {
    std::string why;
    if (!text::Load(why)) {
      std::cerr << "kestrane: study: " << why << "\n";
      return 1;
    }
  }
  console::FileSystem files(".");
  auto cards = study::LoadStudyCards(files, a.paks, std::cerr, "study");
  if (!cards) return 1;
  if (!a.cram) {
    if (auto why = study::LogNotWritable(files.PathOf(study::ReviewLogName))) {
      std::cerr << "kestrane: study: " << study::ReviewLogName << ": " << *why
                << ": no grade could be kept here (study --cram records nothing)\n";
      return 1;
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "kestrane: study: the study screens need a terminal for input and output\n";
    return 2;
  }
  terminal::InstallSignalHandlers();
  terminal::NcursesTerminal screen;
  terminal::BellSpeaker speaker(screen, terminal::BellSpeaker::EnabledByEnvironment());
  terminal::LocalClock clock;
  terminal::SleepingPauser pauser(screen);
  terminal::MersenneRandom random;
  NoPrinter printer;
  console::Platform platform{screen, speaker, clock, pauser, printer, random, files};
  console::Console con(platform);

  study::SessionSummary summary;
  bool interrupted = false;
  long today = 0;
  try {
    auto session = recall::MakeSession(con, std::move(*cards), study::OptionsFor(files, a), r);
    today = session->Today();
    summary = session->Run();
  } catch (const console::ExitRequested&) {
    interrupted = true;  // Ctrl-C: every grade given is already in the log
  } catch (const console::Failure& f) {
    screen.Restore();  // REVIEW.DAT could not be read
    std::cerr << "kestrane: study: " << study::ReviewLogName << ": "
              << console::FailureText(f.number) << "\n";
    return 1;
  } catch (...) {
    screen.Restore();
    throw;
  }
  screen.Restore();
  if (interrupted) return 130;
  std::cout << study::SummaryText(summary, today) << std::flush;
  if (summary.writeFailed) {
    std::cerr << "kestrane: study: " << study::ReviewLogName << ": " << summary.failure
              << "; the session stopped at the grade it could not keep\n";
    return 1;
  }
  return 0;
}

}  // namespace kestrane::app
