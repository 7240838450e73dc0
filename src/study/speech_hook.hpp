// What a study session asks of speech (study --listen, --echo): the session
// calls these at its question and its answer, and gives them every key
// first. Without a hook the session is silent.
#pragma once

#include <optional>
#include <string>

#include "study/schedule.hpp"

namespace kestrane::study {

class SpeechHook {
 public:
  virtual ~SpeechHook() = default;
  // The question is on the screen. Nothing: wait for a key as ever; a key:
  // take it as the key pressed ("" when a spoken pause ran out).
  virtual std::optional<std::string> Asked(const StudyCard& card) = 0;
  // The answer is on the screen.
  virtual void Answered(const StudyCard& card) = 0;
  // True when the key was speech's (F2 on and off, R again): the session
  // waits for another.
  virtual bool Key(const std::string& key) = 0;
  // The keys speech adds to the prompt ("F2 - SPEECH OFF   R - AGAIN").
  virtual std::string KeysLabel() = 0;
  // A line to show once on the next question ("" when there is none).
  virtual std::string TakeNotice() = 0;
};

}  // namespace kestrane::study
