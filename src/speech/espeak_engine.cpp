// Speech through espeak-ng, synthesised into memory (the caller plays it or
// writes it out), and audio files through libsndfile.
#include <espeak-ng/speak_lib.h>
#include <sndfile.h>

#include <cstring>
#include <mutex>

#include "speech/engine_parts.hpp"

namespace kestrane::speech {

namespace {

// espeak-ng keeps one global state: every call holds this lock.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}

// What OnSamples needs of one Speak call. It lives on Speak's stack and reaches the callback as
// the event's user_data, so it must outlast the synthesis.
struct Synthesis {
  const SampleSink* sink = nullptr;
  bool stopped = false;
};

// Returning 1 tells espeak-ng to stop, 0 to go on. Once the sink has refused a piece, `stopped`
// keeps it from being called again. A call without samples, such as the one that ends a synthesis,
// skips the sink.
int OnSamples(short* wav, int count, espeak_EVENT* events) {
  auto* s = events ? static_cast<Synthesis*>(events->user_data) : nullptr;
  if (!s || s->stopped) return 1;
  if (wav && count > 0 &&
      !(*s->sink)(reinterpret_cast<const std::int16_t*>(wav), static_cast<std::size_t>(count)))
    s->stopped = true;
  return s->stopped ? 1 : 0;
}

// Starts espeak-ng once; its sample rate, or the reason it would not start.
int Started(std::string& why) {
  // These statics are guarded by Lock(), which the caller must already hold. The start is tried
  // once: after a failure each later call gives 0 and the same reason.
  static int rate = 0;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    // Pieces of 40 ms: the first sound is out soon after the call.
    rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 40, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
      rate = 0;
      failure = "espeak-ng could not start (are its voices, espeak-ng-data, installed?)";
    } else {
      espeak_SetSynthCallback(OnSamples);
    }
  }
  why = failure;
  return rate;
}

// Sets the voice and rate in espeak-ng's global state, so it runs before each synthesis or phoneme
// call, lest the settings of the call before carry over. A named voice takes precedence over the
// language.
std::optional<std::string> Choose(const SpeakOptions& o) {
  if (o.rate < espeakRATE_MINIMUM || o.rate > espeakRATE_MAXIMUM)
    return "the rate is " + std::to_string(espeakRATE_MINIMUM) + " to " +
           std::to_string(espeakRATE_MAXIMUM) + " words a minute, not " + std::to_string(o.rate);
  if (!o.voice.empty()) {
    // A voice's file ("gmw/en-US", "en-us") or name; else a language some
    // installed voice speaks ("es-419").
    if (espeak_SetVoiceByName(o.voice.c_str()) != EE_OK) {
      bool known = false;
      // Each entry is a priority byte, a name and its zero; a zero priority ends the list. For
      // "en-gb", l + 1 is the name, strlen gives 5, and the step of 7 lands on the next priority
      // byte. The exact match is required because a choice by properties looks for the best fit,
      // which need not be the language asked for.
      for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v && !known; ++v)
        for (const char* l = (*v)->languages; l && *l; l += std::strlen(l + 1) + 2)
          if (o.voice == l + 1) known = true;
      espeak_VOICE spec{};
      spec.languages = o.voice.c_str();
      if (!known || espeak_SetVoiceByProperties(&spec) != EE_OK)
        return "no voice " + o.voice + " is installed (espeak-ng --voices lists them)";
    }
  } else if (espeak_SetVoiceByName(o.language.c_str()) != EE_OK) {
    espeak_VOICE spec{};
    spec.languages = o.language.c_str();
    if (espeak_SetVoiceByProperties(&spec) != EE_OK)
      return "no voice for the language " + o.language + " is installed";
  }
  // The last argument 0 makes the rate absolute, not relative to the current one.
  espeak_SetParameter(espeakRATE, o.rate, 0);
  return std::nullopt;
}

int SampleRate() {
  std::lock_guard<std::mutex> hold(Lock());
  std::string why;
  return Started(why);
}

std::optional<std::string> Speak(const SpeakOptions& options, std::string_view text,
                                 const SampleSink& sink) {
  // Held through the whole synthesis, sink calls included. The mutex is not recursive, so a sink
  // must not call back into the engine.
  std::lock_guard<std::mutex> hold(Lock());
  std::string why;
  if (!Started(why)) return why;
  if (auto bad = Choose(options)) return bad;
  // A string_view need not end in a zero; the copy does, and the size given below counts that
  // zero.
  std::string z(text);
  Synthesis s{&sink, false};
  espeak_ERROR e =
      espeak_Synth(z.c_str(), z.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &s);
  if (e != EE_OK) return std::string("espeak-ng could not speak the text");
  espeak_Synchronize();
  return std::nullopt;
}

std::optional<std::string> Phonemes(const SpeakOptions& options, std::string_view text,
                                    std::string& out) {
  std::lock_guard<std::mutex> hold(Lock());
  std::string why;
  if (!Started(why)) return why;
  if (auto bad = Choose(options)) return bad;
  std::string z(text);
  const void* at = z.c_str();
  out.clear();
  // Each call takes one clause and moves `at` past it, setting it to null at the end of the text.
  // `at` points into `z`, which must stay unchanged meanwhile.
  while (at) {
    const char* clause = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
    if (!clause) break;
    if (!out.empty() && *clause) out += ' ';
    out += clause;
  }
  return std::nullopt;
}

std::vector<Voice> Voices() {
  std::lock_guard<std::mutex> hold(Lock());
  std::string why;
  std::vector<Voice> out;
  if (!Started(why)) return out;
  for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
    // `languages` is a priority byte, then a name, repeated; the first is enough.
    const char* lang = (*v)->languages ? (*v)->languages + 1 : "";
    out.push_back({(*v)->name ? (*v)->name : "", lang, (*v)->identifier ? (*v)->identifier : ""});
  }
  return out;
}

std::optional<std::string> WriteAudio(const std::string& path,
                                      const std::vector<std::int16_t>& samples, int rate,
                                      AudioFormat format) {
  return WriteSamples(path, samples.data(), samples.size(), rate, format);
}

}  // namespace

std::optional<std::string> WriteSamples(const std::string& path, const std::int16_t* samples,
                                        std::size_t count, int rate, AudioFormat format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format == AudioFormat::Wav ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                           : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  // Without a handle, libsndfile keeps the reason for a failed open under null.
  if (!f) return std::string(sf_strerror(nullptr));
  if (format == AudioFormat::OggVorbis) {
    double quality = 0.4;  // speech: small files, clear words
    // The quality must be set before the first samples are written, as the encoder is set up by
    // then.
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  }
  sf_count_t n = static_cast<sf_count_t>(count);
  sf_count_t written = n ? sf_write_short(f, samples, n) : 0;
  std::optional<std::string> failure;
  // The reason is read while the handle is still open. A failure to close is reported only if the
  // write had none, so the first cause is kept.
  if (written != n) failure = std::string(sf_strerror(f));
  sf_write_sync(f);
  if (sf_close(f) != 0 && !failure) failure = "the file could not be closed";
  return failure;
}

const Engine& Table() {
  static const Engine engine{SampleRate, Speak, Phonemes, Voices, WriteAudio};
  return engine;
}

}  // namespace kestrane::speech
