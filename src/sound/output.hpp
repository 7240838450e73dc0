// Sound out of the machine's speakers: through the desktop's sound server
// (PulseAudio, or PipeWire speaking its protocol) or else ALSA, each library
// loaded at run time when sound is first wanted, so a program that never
// sounds never maps them.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrane::sound {

// KESTRANE_SOUND: unset or "on" sounds everything; "off" nothing (tones,
// speech); "bell" keeps the terminal bell for the tones (speech still speaks).
enum class Mode { On, Off, Bell };
Mode ModeFromEnvironment();

// A stream of mono 16-bit samples to a device.
class Output {
 public:
  virtual ~Output() = default;
  // Blocks while the device's buffer is full; false when the device failed.
  virtual bool Write(const std::int16_t* samples, std::size_t count) = 0;
  // Waits until everything written has been heard.
  virtual void Drain() = 0;
  // Drops what is written and not yet heard.
  virtual void Stop() = 0;
};

// Whether a sound server may be listening: its socket where the desktop
// keeps it, or a server named by PULSE_SERVER. Checked before its library is
// loaded, so that a machine with no sound maps none of it. (Inline, as the
// tones' first check: the 80x25 program runs no other sound code without a
// device.)
inline bool SoundServerMayRun() {
  if (std::getenv("PULSE_SERVER")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && ::access((std::string(runtime) + "/pulse/native").c_str(), F_OK) == 0) return true;
  return ::access("/run/pulse/native", F_OK) == 0;  // a server for the whole system
}

// Whether the kernel has a sound card to play on (ALSA's own devices).
inline bool SoundCardMayExist() {
  DIR* d = ::opendir("/dev/snd");
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d))
    if (std::string_view(e->d_name).starts_with("pcmC")) found = true;
  ::closedir(d);
  return found;
}

// Opens the first device there is at `rate` samples a second; nullptr and
// the reason ("no sound device: ...") when there is none.
using OutputFactory = std::unique_ptr<Output> (*)(int rate, std::string& why);
std::unique_ptr<Output> OpenDevice(int rate, std::string& why);

// A device that keeps every sample, for tests and benchmarks.
class MemoryOutput : public Output {
 public:
  bool Write(const std::int16_t* samples, std::size_t count) override {
    kept.insert(kept.end(), samples, samples + count);
    return true;
  }
  void Drain() override {}
  void Stop() override {}
  std::vector<std::int16_t> kept;
};

}  // namespace kestrane::sound
