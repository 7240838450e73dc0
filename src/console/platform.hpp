// The small interfaces behind which the machine sits. Each has a real
// implementation (terminal/, files.cpp) and a headless one (headless.hpp).
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace kestrane::console {

class Screen;
class FileSystem;

// Presents the cell grid and reads keys.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Shows the grid as it now stands.
  virtual void Present(const Screen& screen) = 0;
  // Called often during long work (a file read record by record): shows the
  // grid when it last went out more than a few tens of milliseconds ago, so
  // a counter moves without the terminal being flooded.
  virtual void Update(const Screen& screen) { Present(screen); }
  // The next key text (one character, or NUL + scan code). With wait false it
  // returns nullopt at once when no key is waiting; with wait true it blocks
  // (without using the CPU) until a key comes.
  virtual std::optional<std::string> ReadKey(bool wait) = 0;
  // True when the key ReadKey last returned was part of a paste rather than
  // typed: only a field being typed takes such keys.
  virtual bool LastKeyPasted() const { return false; }
  // Discards every key typed ahead.
  virtual void Flush() = 0;
};

// A front end: a Terminal (the grid shown, keys read) that also rings its
// bell, sleeps through a pause with keys kept typed ahead, and waits on a
// device (a printer) without losing keys. The real terminal is one; a page
// in a browser would be another. MakePlatform wires the rest around it.
class FrontEnd : public Terminal {
 public:
  virtual void Bell() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
  virtual bool WaitForDevice(int fd, short events, int timeoutMs) = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // frequency in Hz, duration in clock ticks (18.2 a second); 0 silences.
  virtual void Tone(double frequency, double ticks) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::tm Now() = 0;  // local date and time of day
};

// The program's fixed idle pauses, named by their reference idle counts.
class Pauser {
 public:
  virtual ~Pauser() = default;
  virtual void Pause(int idleCount) = 0;
};
inline constexpr int LongPause = 18999;   // long notices
inline constexpr int ShortPause = 15000;  // short notices
inline constexpr int FramePause = 500;    // between the frames of an exploding window

// The line printer: bytes go out as they are sent; EndJob marks the end of a
// printout (a spooler gets the whole job then). Failures are thrown as
// printer failures 24, 25, 27, 57 or 68.
class Printer {
 public:
  virtual ~Printer() = default;
  // Starts a fresh printout, discarding what an unfinished one left.
  virtual void BeginJob() {}
  virtual void Send(std::string_view bytes) = 0;
  virtual void EndJob() = 0;
};

// One program-wide source of uniform numbers in [0, 1).
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(unsigned seed) = 0;
  virtual double Next() = 0;
};

struct Platform {
  Terminal& terminal;
  Speaker& speaker;
  Clock& clock;
  Pauser& pauser;
  Printer& printer;
  RandomSource& random;
  FileSystem& files;
};

}  // namespace kestrane::console
