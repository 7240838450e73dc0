/*
 * Reads the listening options and speaks study cards through a Narrator. Listen mode says the
 * asked side of a card and, once it is answered, the other side; echo mode says the verse and then
 * waits in proportion to its spoken length. The waits poll the keyboard, so a key can repeat, stop
 * or switch off speech at once. Without a narrator on_ starts false and Key cannot raise it, so
 * the methods that speak return early.
 */
#include "sound/study_voice.hpp"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "base/cp437.hpp"
#include "base/rounding.hpp"
#include "console/keys.hpp"

namespace kestrane::sound {

namespace key = console::key;

// Names not listed here are passed over without an error. If both modes are given, the later one
// wins.
console::Expected<void> ReadListenOptions(const console::Args& args, ListenOptions& out) {
  for (const auto& [name, v] : args.options) {
    if (name == "--listen") {
      out.kind = ListenOptions::Listen;
    } else if (name == "--echo") {
      out.kind = ListenOptions::Echo;
    } else if (name == "--pause") {
      char* end = nullptr;
      double f = std::strtod(v.c_str(), &end);
      // Rejects an empty value, trailing text such as "2x", and NaN, which fails both comparisons
      // inside the negation.
      if (end == v.c_str() || *end || !(f >= 0.1 && f <= 10))
        return console::UsageProblem("--pause is a factor from 0.1 to 10, not " + v);
      out.pause = f;
    } else if (name == "--voice") {
      if (v.empty())
        return console::UsageProblem("--voice needs a voice's name (espeak-ng --voices)");
      out.voice = v;
    } else if (name == "--rate") {
      char* end = nullptr;
      long r = std::strtol(v.c_str(), &end, 10);
      if (end == v.c_str() || *end || r < 80 || r > 450)
        return console::UsageProblem("--rate is 80 to 450 words a minute, not " + v);
      out.rate = static_cast<int>(r);
    }
  }
  return {};
}

long EchoPauseMs(double seconds, double factor) {
  // A verse of 4 seconds with a factor of 1.5 gives 6000 ms.
  return console::RoundToLong(std::max(0.0, seconds) * factor * 1000.0);
}

std::string VerseText(const study::StudyCard& card) {
  std::string text;
  for (const auto& l : card.card.lines) {
    std::string t = console::Cp437ToUtf8(l);
    // On a line of blanks the search returns npos, and npos + 1 wraps to 0, so the whole line is
    // erased and then skipped.
    t.erase(t.find_last_not_of(' ') + 1);
    t.erase(0, t.find_first_not_of(' '));
    if (t.empty()) continue;
    if (!text.empty()) text += ' ';
    text += t;
  }
  return text;
}

std::string ReferenceText(const study::StudyCard& card, const Canonical& canonical) {
  return SpokenReference(card.reference, GuessLanguage(VerseText(card)), canonical);
}

StudyVoice::StudyVoice(console::Console& con, ListenOptions options,
                       std::unique_ptr<Narrator> narrator, const std::string& why,
                       Canonical canonical)
    : con_(con),
      options_(std::move(options)),
      narrator_(std::move(narrator)),
      canonical_(std::move(canonical)),
      on_(narrator_ != nullptr) {
  if (!narrator_) notice_ = "SPEECH IS OFF: " + why;
  if (notice_.size() > 74) notice_.resize(74);
}

void StudyVoice::Say(const std::string& text, const study::StudyCard& card) {
  speech::SpeakOptions o;
  o.voice = options_.voice;
  // The language comes from the verse even when the reference is spoken, since a reference has too
  // few words to judge by.
  o.language = GuessLanguage(VerseText(card));
  o.rate = options_.rate;
  narrator_->Say(text, o);
}

// Gives the key pressed, or an empty string once the time is up.
std::optional<std::string> StudyVoice::WaitFor(long ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  con_.Present();
  while (std::chrono::steady_clock::now() < until) {
    std::string k = con_.PollKey();
    if (!k.empty()) return k;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::string();
}

// No value means the caller gets no key from here: speech is off, was just switched off, or plays
// on in listen mode. Otherwise the result is the key that broke in, or an empty string when the
// echo pause ran out.
std::optional<std::string> StudyVoice::Asked(const study::StudyCard& card) {
  if (!on_) return std::nullopt;
  const bool rv = card.way == study::Way::ReferenceToVerse;
  if (options_.kind == ListenOptions::Listen) {
    Say(rv ? ReferenceText(card, canonical_) : VerseText(card), card);
    return std::nullopt;
  }
  // Echo: the verse, then the time to say it back.
  Say(VerseText(card), card);
  con_.Present();
  for (;;) {
    while (narrator_->Speaking()) {
      std::string k = con_.PollKey();
      if (!k.empty()) {
        if (k == "r" || k == "R") {
          // Repeat raises the request count before it returns, so Speaking is true again and this
          // loop goes on.
          narrator_->Repeat();
          continue;
        }
        if (k == key::F(2)) {
          Key(k);
          return std::nullopt;
        }
        narrator_->Stop();
        return k;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The length is read only after speaking has ended, when it covers the whole verse.
    auto k = WaitFor(EchoPauseMs(narrator_->LastSeconds(), options_.pause));
    if (k && (*k == "r" || *k == "R")) {
      narrator_->Repeat();
      continue;
    }
    if (k && *k == key::F(2)) {
      Key(*k);
      return std::nullopt;
    }
    return k;
  }
}

void StudyVoice::Answered(const study::StudyCard& card) {
  if (!on_ || options_.kind != ListenOptions::Listen) return;
  const bool rv = card.way == study::Way::ReferenceToVerse;
  // The opposite choice to the one in Asked, so the answer side is heard.
  Say(rv ? VerseText(card) : ReferenceText(card, canonical_), card);
}

bool StudyVoice::Key(const std::string& k) {
  if (k == key::F(2)) {
    if (!narrator_) return false;  // no device: F2 is the session's own
    on_ = !on_;
    if (!on_) narrator_->Stop();
    return true;
  }
  // With a narrator present, R is used up even while speech is off.
  if (narrator_ && (k == "r" || k == "R")) {
    if (on_) narrator_->Repeat();
    return true;
  }
  return false;
}

std::string StudyVoice::KeysLabel() {
  if (!narrator_) return "";
  return on_ ? "F2 - SPEECH OFF   R - AGAIN" : "F2 - SPEECH ON";
}

std::string StudyVoice::TakeNotice() {
  // The notice is handed out once; later calls get an empty string.
  return std::exchange(notice_, std::string());
}

}  // namespace kestrane::sound
