#include "app/study_terminal.hpp"

#include <unistd.h>

#include <string>
#include <vector>

#include "app/make_platform.hpp"
#include "base/failure.hpp"
#include "cli/cli.hpp"
#include "cli/standard_streams.hpp"
#include "console/console.hpp"
#include "recall/passage.hpp"
#include "recall/session.hpp"
#include "sound/output.hpp"
#include "sound/study_voice.hpp"
#include "speech/engine.hpp"
#include "storage/files.hpp"
#include "study/commands.hpp"
#include "terminal/devices.hpp"
#include "terminal/ncurses_terminal.hpp"
#include "terminal/signals.hpp"
#include "text/engine.hpp"

namespace kestrane::app {

namespace {

// Speech for study --listen and --echo: the speech module and a sound
// device, or the reason speech is off (the session goes on in silence).
std::unique_ptr<sound::StudyVoice> StudyVoiceFor(console::Console& con,
                                                 const sound::ListenOptions& listen) {
  std::string why;
  std::unique_ptr<sound::Narrator> narrator;
  if (sound::ModeFromEnvironment() == sound::Mode::Off) {
    why = "KESTRANE_SOUND=off";
  } else if (auto loaded = speech::Load(); !loaded) {
    why = loaded.error().what;
  } else if (const speech::Engine* engine = *loaded) {
    if (int rate = engine->sampleRate()) {
      if (auto out = sound::OpenDevice(rate, why))
        narrator = std::make_unique<sound::Narrator>(*engine, std::move(out));
      else
        why = "NO SOUND DEVICE";
    } else {
      why = "ESPEAK-NG COULD NOT START";
    }
  }
  // Book names said in full through the Bible library, where it loads.
  sound::Canonical canonical;
  if (narrator)
    if (auto t = text::Load())
      canonical = [t = *t](std::string_view ref) { return t->shortReference(ref); };
  return std::make_unique<sound::StudyVoice>(con, listen, std::move(narrator), why,
                                             std::move(canonical));
}

}  // namespace

int RunStudyOnTerminal(const console::Args& args) {
  recall::RecallOptions r;  // typed recall, hints, passages in order
  // Spoken questions and answers.
  sound::ListenOptions listen;
  console::Expected<study::StudyArgs> scheduling =
      recall::ReadRecallOptions(args, r)
          .and_then([&] { return sound::ReadListenOptions(args, listen); })
          .and_then([&] { return recall::ReadPassageOptions(args, r); })
          .and_then([&] { return study::StudyArgsOf(args); });
  if (!scheduling) {
    cli::StandardError() << "kestrane: study: " << scheduling.error().what << "\n"
                         << cli::UsageErrorTail("study");
    return 2;
  }
  const study::StudyArgs& a = *scheduling;
  // Typing, hints and passages in order all find the words of a verse,
  // through the text module; study without them never needs it.
  if (r.wanted) {
    if (auto engine = text::Load(); !engine) {
      cli::StandardError() << "kestrane: study: " << engine.error().what << "\n";
      return 1;
    }
  }
  // A speech module that is missing or refused (an install to mend), and a
  // voice asked for that is not installed, are said now, not by silence.
  if (listen.kind != sound::ListenOptions::None &&
      sound::ModeFromEnvironment() != sound::Mode::Off) {
    if (auto loaded = speech::Load(); !loaded) {
      cli::StandardError() << "kestrane: study: " << loaded.error().what << "\n";
      return 1;
    }
  }
  if (listen.kind != sound::ListenOptions::None && !listen.voice.empty()) {
    std::string unused;
    speech::SpeakOptions o;
    o.voice = listen.voice;
    auto engine = speech::Load();
    std::optional<std::string> bad;
    if (engine && (*engine)->sampleRate() > 0) bad = (*engine)->phonemes(o, "a", unused);
    if (bad) {
      cli::StandardError() << "kestrane: study: " << *bad << "\n";
      return 2;
    }
  }
  console::FileSystem files(".");
  auto loaded = study::LoadStudyCards(files, a.paks, "study");
  if (!loaded) {
    cli::StandardError() << "kestrane: study: " << loaded.error().what << "\n";
    return 1;
  }
  cli::StandardError() << loaded->skipped;
  if (!a.cram) {
    if (auto writable = study::CheckLogWritable(files.PathOf(study::ReviewLogName)); !writable) {
      cli::StandardError() << "kestrane: study: " << study::ReviewLogName << ": "
                           << writable.error().what
                           << ": no grade could be kept here (study --cram records nothing)\n";
      return 1;
    }
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    cli::StandardError()
        << "kestrane: study: the study screens need a terminal for input and output\n";
    return 2;
  }
  terminal::InstallSignalHandlers();
  terminal::NcursesTerminal screen;
  // The bell only (the voice may want the sound device), and no printing.
  auto platform = MakePlatform(screen, files, {.tones = false, .printer = false});
  console::Console con(platform->platform());

  std::unique_ptr<sound::StudyVoice> voice;
  if (listen.kind != sound::ListenOptions::None) voice = StudyVoiceFor(con, listen);

  study::SessionSummary summary;
  bool interrupted = false;
  long today = 0;
  try {
    auto session =
        recall::MakeSession(con, std::move(loaded->cards), study::OptionsFor(files, a), r);
    if (voice) session->SetSpeech(voice.get());
    today = session->Today();
    summary = session->Run();
  } catch (const console::ExitRequested&) {
    interrupted = true;  // Ctrl-C: every grade given is already in the log
  } catch (const console::Failure& f) {
    screen.Restore();  // REVIEW.DAT could not be read
    cli::StandardError() << "kestrane: study: " << study::ReviewLogName << ": "
                         << console::FailureText(f.number) << "\n";
    return 1;
  } catch (...) {
    screen.Restore();
    throw;
  }
  screen.Restore();
  if (interrupted) return 130;
  cli::StandardOutput() << study::SummaryText(summary, today) << std::flush;
  if (summary.writeFailed) {
    cli::StandardError() << "kestrane: study: " << study::ReviewLogName << ": " << summary.failure
                         << "; the session stopped at the grade it could not keep\n";
    return 1;
  }
  return 0;
}

}  // namespace kestrane::app
