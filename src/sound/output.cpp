/*
 * Finds a sound device at run time and wraps it as an Output. OpenDevice tries PulseAudio first
 * and ALSA second, each only if a cheap check says it may be there. Each opener loads its library,
 * looks up the functions it needs, opens a mono 16-bit stream and hands library and stream
 * together to an output object, which closes both. An opener that fails unloads the library and
 * leaves its reason in `why`.
 */
#include "sound/output.hpp"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <cstdlib>
#include <string_view>

namespace kestrane::sound {

Mode ModeFromEnvironment() {
  const char* v = std::getenv("KESTRANE_SOUND");
  if (!v) return Mode::On;
  std::string_view s(v);
  if (s == "off") return Mode::Off;
  if (s == "bell") return Mode::Bell;
  // A value that is neither "off" nor "bell" counts as on, the same as an unset variable.
  return Mode::On;
}

namespace {

// F is deduced from the pointer passed in, so each function keeps the type its header declares.
// False means the library has no such symbol.
template <typename F>
bool Find(void* lib, const char* name, F*& out) {
  out = reinterpret_cast<F*>(::dlsym(lib, name));
  return out != nullptr;
}

// libpulse-simple, looked up by hand: the program links no sound library.
struct Pulse {
  void* lib = nullptr;
  decltype(&pa_simple_new) open = nullptr;
  decltype(&pa_simple_write) write = nullptr;
  decltype(&pa_simple_drain) drain = nullptr;
  decltype(&pa_simple_flush) flush = nullptr;
  decltype(&pa_simple_free) close = nullptr;
  decltype(&pa_strerror) error = nullptr;
};

class PulseOutput : public Output {
 public:
  PulseOutput(Pulse p, pa_simple* s) : p_(p), s_(s) {}
  ~PulseOutput() override {
    // The stream is closed before the library is unloaded, because the closing function lives in
    // that library.
    p_.close(s_);
    ::dlclose(p_.lib);
  }
  bool Write(const std::int16_t* samples, std::size_t count) override {
    int e = 0;
    // PulseAudio counts bytes, not samples: 100 samples are sent as 200 bytes.
    return p_.write(s_, samples, count * sizeof *samples, &e) == 0;
  }
  void Drain() override {
    int e = 0;
    p_.drain(s_, &e);
  }
  void Stop() override {
    int e = 0;
    p_.flush(s_, &e);
  }

 private:
  Pulse p_;
  pa_simple* s_;
};

std::unique_ptr<Output> OpenPulse(int rate, std::string& why) {
  Pulse p;
  p.lib = ::dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!p.lib) {
    why = "PulseAudio: libpulse-simple.so.0 is not installed";
    return nullptr;
  }
  if (!Find(p.lib, "pa_simple_new", p.open) || !Find(p.lib, "pa_simple_write", p.write) ||
      !Find(p.lib, "pa_simple_drain", p.drain) || !Find(p.lib, "pa_simple_flush", p.flush) ||
      !Find(p.lib, "pa_simple_free", p.close) || !Find(p.lib, "pa_strerror", p.error)) {
    why = "PulseAudio: libpulse-simple.so.0 lacks the simple API";
    ::dlclose(p.lib);
    return nullptr;
  }
  pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<std::uint32_t>(rate), 1};
  // A short buffer (about 50 ms) so that the first words come out at once.
  pa_buffer_attr attr{};
  // In these fields the largest unsigned value asks the server for its own default.
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // In bytes: at 22050 samples a second, 22050 / 20 is 1102 samples, times 2 bytes gives 2204.
  attr.tlength = static_cast<std::uint32_t>(rate / 20 * 2);
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int e = 0;
  pa_simple* s =
      p.open(nullptr, "kestrane", PA_STREAM_PLAYBACK, nullptr, "speech", &spec, nullptr, &attr, &e);
  if (!s) {
    // The message is copied into `why` before the unloading, since its text may belong to the
    // library.
    why = std::string("PulseAudio: ") + p.error(e);
    ::dlclose(p.lib);
    return nullptr;
  }
  return std::make_unique<PulseOutput>(p, s);
}

// ALSA reports its faults on standard error, over the screen: not here.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct Alsa {
  void* lib = nullptr;
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_writei) write = nullptr;
  decltype(&snd_pcm_recover) recover = nullptr;
  decltype(&snd_pcm_drain) drain = nullptr;
  decltype(&snd_pcm_drop) drop = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_close) close = nullptr;
  decltype(&snd_strerror) error = nullptr;
};

class AlsaOutput : public Output {
 public:
  AlsaOutput(Alsa a, snd_pcm_t* pcm) : a_(a), pcm_(pcm) {}
  ~AlsaOutput() override {
    a_.close(pcm_);
    ::dlclose(a_.lib);
  }
  bool Write(const std::int16_t* samples, std::size_t count) override {
    while (count > 0) {
      // ALSA counts frames, and with one channel a frame is one sample. It may take fewer than
      // asked, so the loop moves on by n and offers the rest.
      snd_pcm_sframes_t n = a_.write(pcm_, samples, count);
      if (n < 0) {
        // Recovery handles an underrun, a suspend or an interrupted call, after which the same
        // samples are offered again. Any other error comes back negative and ends the write.
        if (a_.recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        continue;
      }
      samples += n;
      count -= static_cast<std::size_t>(n);
    }
    return true;
  }
  void Drain() override { a_.drain(pcm_); }
  void Stop() override {
    a_.drop(pcm_);
    // After a drop the stream takes no samples until it is prepared again, so the next Write
    // depends on this.
    a_.prepare(pcm_);
  }

 private:
  Alsa a_;
  snd_pcm_t* pcm_;
};

std::unique_ptr<Output> OpenAlsa(int rate, std::string& why) {
  Alsa a;
  a.lib = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!a.lib) {
    why = "ALSA: libasound.so.2 is not installed";
    return nullptr;
  }
  if (!Find(a.lib, "snd_pcm_open", a.open) || !Find(a.lib, "snd_pcm_set_params", a.setParams) ||
      !Find(a.lib, "snd_pcm_writei", a.write) || !Find(a.lib, "snd_pcm_recover", a.recover) ||
      !Find(a.lib, "snd_pcm_drain", a.drain) || !Find(a.lib, "snd_pcm_drop", a.drop) ||
      !Find(a.lib, "snd_pcm_prepare", a.prepare) || !Find(a.lib, "snd_pcm_close", a.close) ||
      !Find(a.lib, "snd_strerror", a.error)) {
    why = "ALSA: libasound.so.2 lacks the PCM API";
    ::dlclose(a.lib);
    return nullptr;
  }
  // This symbol is optional: without it ALSA still plays, only its messages are not silenced. It
  // is set before the open, which may already report faults.
  if (Find(a.lib, "snd_lib_error_set_handler", a.setErrorHandler)) a.setErrorHandler(QuietAlsa);
  snd_pcm_t* pcm = nullptr;
  int e = a.open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (e >= 0) {
    // One channel, resampling allowed, and a wanted latency of 60000 microseconds, which is 60 ms.
    e = a.setParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                    static_cast<unsigned>(rate), 1, 60000);
    // Only a stream that did open is closed here; when the open itself failed there is none.
    if (e < 0) a.close(pcm);
  }
  if (e < 0) {
    why = std::string("ALSA: ") + a.error(e);
    ::dlclose(a.lib);
    return nullptr;
  }
  return std::make_unique<AlsaOutput>(a, pcm);
}

}  // namespace

std::unique_ptr<Output> OpenDevice(int rate, std::string& why) {
  // These reasons stand when a check rules a device out; an opener that is tried and fails
  // overwrites its own. The final message thus explains both.
  std::string pulse = "PulseAudio: no server is running",
              alsa = "ALSA: the machine has no sound card";
  if (SoundServerMayRun())
    if (auto o = OpenPulse(rate, pulse)) return o;
  if (SoundCardMayExist())
    if (auto o = OpenAlsa(rate, alsa)) return o;
  why = "no sound device (" + pulse + "; " + alsa + ")";
  return nullptr;
}

}  // namespace kestrane::sound
