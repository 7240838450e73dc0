// The test bench: a platform with a scripted keyboard, a recorded speaker,
// printer and pauses, a fixed clock and a seedable random source. Files are
// real, in a directory the test chooses. It stands beside terminal/, the real
// platform, for the tests and benchmarks; it uses the console and storage.
#pragma once

#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"
#include "console/platform.hpp"
#include "storage/files.hpp"

namespace kestrane::console {

// Thrown by the next key read once the script is used up: it ends the run so
// the test can look at what the program left.
struct ScriptEnded : std::exception {
  const char* what() const noexcept override { return "key script used up"; }
};

struct ToneEvent {
  double frequency;
  double ticks;
  bool operator==(const ToneEvent&) const = default;
};

class HeadlessPlatform : public Terminal,
                         public Speaker,
                         public Clock,
                         public Pauser,
                         public Printer,
                         public RandomSource {
 public:
  explicit HeadlessPlatform(std::string directory);

  Platform& platform() { return platform_; }
  FileSystem files;

  // The script. Each key of Keys is typed when the program next waits for a
  // key; Type does the same for every character of a text. Burst types its
  // keys at once: the first answers the wait, the rest are type-ahead that a
  // FlushKeyboard discards.
  HeadlessPlatform& Keys(std::initializer_list<std::string> keys);
  HeadlessPlatform& Type(std::string_view text);
  HeadlessPlatform& Burst(std::vector<std::string> keys);
  // A paste of `text` at the next key wait: every character at once, each
  // marked as pasted; a line end is Enter.
  HeadlessPlatform& Paste(std::string_view text);
  bool ScriptDone() const { return script_.empty() && pending_.empty(); }

  // What the program did.
  std::vector<ToneEvent> tones;  // every Tone call, clicks included
  std::vector<int> pauses;       // idle counts of every pause
  std::string printed;           // every byte sent to the printer
  int printerJobs = 0;           // EndJob calls
  int presents = 0;
  // The grid's text at each present (rows joined by line ends), kept while
  // recordFrames is set.
  bool recordFrames = false;
  std::vector<std::string> frames;
  // For each Send to the printer, the number of presents made before it.
  std::vector<int> presentsAtSend;
  int keyReads = 0;  // blocking key reads answered

  // Tones of one tick or more (the audible ones; clicks are shorter).
  std::vector<ToneEvent> AudibleTones() const;

  // Set to a printer failure number to make every Send fail with it.
  int printerFailure = 0;
  // The fixed clock.
  std::tm now{};
  // Draws the random source returns before its generator's own.
  std::deque<double> forcedRandom;
  // Called at every pause with its idle count (a test may snapshot the screen).
  std::function<void(int)> onPause;
  // Called at every blocking key read before it is answered.
  std::function<void()> onKeyWait;

  // Terminal
  void Present(const Screen& screen) override;
  std::optional<std::string> ReadKey(bool wait) override;
  bool LastKeyPasted() const override { return lastPasted_; }
  void Flush() override { pending_.clear(); }
  // Speaker
  void Tone(double frequency, double ticks) override { tones.push_back({frequency, ticks}); }
  // Clock
  std::tm Now() override { return now; }
  // Pauser
  void Pause(int idleCount) override;
  // Printer
  void Send(std::string_view bytes) override;
  void EndJob() override { ++printerJobs; }
  // RandomSource
  void Seed(unsigned seed) override {
    engine_.seed(seed);
    seeds.push_back(seed);
  }
  double Next() override;
  std::vector<unsigned> seeds;

 private:
  std::deque<std::vector<Key>> script_;
  std::deque<Key> pending_;
  bool lastPasted_ = false;
  std::mt19937 engine_{0};
  Platform platform_;
};

}  // namespace kestrane::console
