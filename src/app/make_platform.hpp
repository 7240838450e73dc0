// The platform the program runs on, wired once around a front end: the
// speaker (the front end's bell, or real tones where a sound device is),
// the local clock, pauses slept on the front end, a random source and the
// printer, around the files the caller opened.
#pragma once

#include <memory>

#include "console/platform.hpp"
#include "storage/files.hpp"

namespace kestrane::app {

struct PlatformParts {
  // Tones on a sound device where there is one (else the bell).
  bool tones = true;
  // The printer KESTRANE_PRINTER names; without it, printing is dropped.
  bool printer = true;
};

// Owns everything a console::Platform refers to but the front end.
class LocalPlatform {
 public:
  virtual ~LocalPlatform() = default;
  virtual console::Platform& platform() = 0;
};

std::unique_ptr<LocalPlatform> MakePlatform(console::FrontEnd& frontEnd, console::FileSystem& files,
                                            const PlatformParts& parts = {});

}  // namespace kestrane::app
