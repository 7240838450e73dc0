// Speaks on a thread of its own, so that the screen goes on while a verse is
// heard: each new line cuts the one before short.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sound/output.hpp"
#include "speech/engine.hpp"

namespace kestrane::sound {

class Narrator {
 public:
  Narrator(const speech::Engine& engine, std::unique_ptr<Output> out);
  ~Narrator();
  Narrator(const Narrator&) = delete;
  Narrator& operator=(const Narrator&) = delete;

  // Starts speaking `text` (UTF-8), stopping what is being spoken.
  void Say(std::string text, speech::SpeakOptions options);
  // Says the last text again.
  void Repeat();
  // Stops speaking.
  void Stop();
  // Waits until the last text is spoken to its end (or stopped).
  void Wait();
  // True while the last text is being spoken.
  bool Speaking();
  // The spoken length of the last text, in seconds (all of it once Speaking
  // is false).
  double LastSeconds();
  // When the last text's first sample went to the device (benchmarks).
  std::chrono::steady_clock::time_point FirstSample();
  // The reason the last text could not be spoken, or "".
  std::string Failure();

 private:
  void Work();

  const speech::Engine& engine_;
  std::unique_ptr<Output> out_;
  int rate_;
  std::mutex m_;
  std::condition_variable cv_;
  std::string text_;
  speech::SpeakOptions options_;
  unsigned long wanted_ = 0;  // the text asked for last
  unsigned long done_ = 0;    // the last text spoken to its end or stopped
  std::size_t samples_ = 0;
  std::chrono::steady_clock::time_point first_{};
  std::string failure_;
  bool closing_ = false;
  std::thread worker_;
};

}  // namespace kestrane::sound
