// Speech in a study session: study --listen says each question and then its
// answer; study --echo says the verse, then waits while it is recited (its
// spoken length times --pause) before the text is shown for the grade. F2
// switches speech off and on, R says the last words again.
//
//   kestrane study --listen | --echo [--pause F] [--voice NAME] [--rate WPM]
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "console/console.hpp"
#include "sound/narrator.hpp"
#include "sound/spoken.hpp"
#include "study/speech_hook.hpp"

namespace kestrane::sound {

struct ListenOptions {
  enum Kind { None, Listen, Echo } kind = None;
  double pause = 1.2;  // the recital's time, times the verse's spoken length
  std::string voice;   // "" follows the text's language
  int rate = 175;      // words a minute
};

// --listen, --echo, --pause F, --voice NAME and --rate WPM, from study's
// words as read against its options.
console::Expected<void> ReadListenOptions(const console::Args& args, ListenOptions& out);

// How long the echo waits for a verse spoken in `seconds`, in milliseconds.
long EchoPauseMs(double seconds, double factor);

// The words said for a card's reference and for its verse (UTF-8).
std::string ReferenceText(const study::StudyCard& card, const Canonical& canonical);
std::string VerseText(const study::StudyCard& card);

class StudyVoice : public study::SpeechHook {
 public:
  // `narrator` null: speech is off, and `why` (shown once) says why.
  StudyVoice(console::Console& con, ListenOptions options, std::unique_ptr<Narrator> narrator,
             const std::string& why, Canonical canonical = nullptr);

  std::optional<std::string> Asked(const study::StudyCard& card) override;
  void Answered(const study::StudyCard& card) override;
  bool Key(const std::string& key) override;
  std::string KeysLabel() override;
  std::string TakeNotice() override;

 private:
  void Say(const std::string& text, const study::StudyCard& card);
  // Waits `ms` while keys are read: a key cuts it short (F2 and R acted on).
  std::optional<std::string> WaitFor(long ms);

  console::Console& con_;
  ListenOptions options_;
  std::unique_ptr<Narrator> narrator_;
  std::string notice_;
  Canonical canonical_;
  bool on_;
};

}  // namespace kestrane::sound
