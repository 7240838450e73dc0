/*
 * Builds the devices a console runs on and keeps them alive together. MakePlatform returns one
 * object that holds the speaker, clock, pauser, random source and printer, and hands out a
 * Platform that refers to them. The front end and the files stay the caller's and must outlive it.
 */
#include "app/make_platform.hpp"

#include <optional>

#include "sound/tone.hpp"
#include "terminal/devices.hpp"
#include "terminal/printers.hpp"

namespace kestrane::app {

namespace {

class NoPrinter : public console::Printer {
 public:
  void Send(std::string_view) override {}
  void EndJob() override {}
};

class Wired : public LocalPlatform {
 public:
  Wired(console::FrontEnd& frontEnd, console::FileSystem& files, const PlatformParts& parts)
      : bell_(frontEnd, terminal::BellSpeaker::EnabledByEnvironment()),
        pauser_(frontEnd),
        printer_(parts.printer
                     ? terminal::PrinterFromEnvironment([&frontEnd](int fd, short events, int ms) {
                         return frontEnd.WaitForDevice(fd, events, ms);
                       })
                     : std::make_unique<NoPrinter>()) {
    if (parts.tones) tones_.emplace(bell_, sound::ModeFromEnvironment());
    // The cast gives both branches the common base type, so the choice binds a reference to a
    // member and copies nothing.
    console::Speaker& speaker = tones_ ? static_cast<console::Speaker&>(*tones_) : bell_;
    platform_.emplace(
        console::Platform{frontEnd, speaker, clock_, pauser_, *printer_, random_, files});
  }
  console::Platform& platform() override { return *platform_; }

 private:
  terminal::BellSpeaker bell_;
  std::optional<sound::ToneSpeaker> tones_;
  terminal::LocalClock clock_;
  terminal::SleepingPauser pauser_;
  terminal::MersenneRandom random_;
  std::unique_ptr<console::Printer> printer_;
  // Declared last, so it is destroyed before the devices it refers to.
  std::optional<console::Platform> platform_;
};

}  // namespace

std::unique_ptr<LocalPlatform> MakePlatform(console::FrontEnd& frontEnd, console::FileSystem& files,
                                            const PlatformParts& parts) {
  return std::make_unique<Wired>(frontEnd, files, parts);
}

}  // namespace kestrane::app
