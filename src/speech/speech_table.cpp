// The speech module's table: the engine of espeak_engine.cpp behind C types.
// Nothing is thrown out of here; a failure (no memory) is a reason.
#include <exception>

#include "speech/engine_parts.hpp"
#include "text/module_calls.hpp"

namespace kestrane::speech {

namespace {

using text::Of;

SpeakOptions OptionsOf(const kestrane_speak_options& o) {
  SpeakOptions out;
  out.voice = Of(o.voice);
  out.language = Of(o.language);
  out.rate = o.rate;
  return out;
}

// Gives 1 so that a caller can report and return in one statement. The bytes passed to `why` are
// valid only during that call, so the receiver must copy what it keeps.
int Failed(const std::string& reason, void* to, kestrane_put why) {
  why(to, reason.data(), reason.size());
  return 1;
}

int Reported(const std::optional<std::string>& reason, void* to, kestrane_put why) {
  return reason ? Failed(*reason, to, why) : 0;
}

// Runs `f`, giving its result, or 1 and the reason of what it threw.
template <class F>
int Guarded(void* to, kestrane_put why, F&& f) noexcept {
  try {
    return f();
  } catch (const std::exception& e) {
    // Passing on the reason can itself throw, for instance when no memory is left for the string.
    // As this function is noexcept, that would end the program, so the failure then goes back as 1
    // without a reason.
    try {
      return Failed(e.what(), to, why);
    } catch (...) {
      return 1;
    }
  } catch (...) {
    return 1;
  }
}

const kestrane_speech_table kTable{
    []() -> int {
      try {
        return Table().sampleRate();
      } catch (...) {
        // This entry has no way to pass a reason; 0 means failure here, as it does when espeak-ng
        // would not start.
        return 0;
      }
    },
    [](const kestrane_speak_options* options, const char* text, std::size_t size, void* to,
       int (*samples)(void* to, const std::int16_t* samples, std::size_t count), kestrane_put why) {
      return Guarded(to, why, [&] {
        // The captures by reference hold because speak() finishes with the sink before it returns.
        SampleSink sink = [&](const std::int16_t* s, std::size_t n) {
          return samples(to, s, n) != 0;
        };
        return Reported(Table().speak(OptionsOf(*options), std::string_view(text, size), sink), to,
                        why);
      });
    },
    [](const kestrane_speak_options* options, const char* text, std::size_t size, void* to,
       kestrane_put textOut, kestrane_put why) {
      return Guarded(to, why, [&] {
        std::string out;
        auto bad = Table().phonemes(OptionsOf(*options), std::string_view(text, size), out);
        // The text is handed over only on success, so a caller gets either phonemes or a reason,
        // not both.
        if (!bad) textOut(to, out.data(), out.size());
        return Reported(bad, to, why);
      });
    },
    [](void* to, void (*voice)(void* to, const kestrane_voice* v)) {
      try {
        for (const Voice& v : Table().voices()) {
          // `c` only points into `v`: the receiver must copy the three strings before it returns.
          kestrane_voice c{{v.name.data(), v.name.size()},
                           {v.language.data(), v.language.size()},
                           {v.file.data(), v.file.size()}};
          voice(to, &c);
        }
      } catch (...) {
        // no memory for the list: the voices given so far
      }
    },
    [](const char* path, std::size_t pathSize, const std::int16_t* samples, std::size_t count,
       int rate, int format, void* to, kestrane_put why) {
      return Guarded(to, why, [&] {
        // WriteSamples takes the pointer and count as they come, which spares copying the samples
        // into the vector that writeAudio wants. A format other than KESTRANE_AUDIO_WAV is written
        // as Ogg Vorbis.
        return Reported(
            WriteSamples(std::string(path, pathSize), samples, count, rate,
                         format == KESTRANE_AUDIO_WAV ? AudioFormat::Wav : AudioFormat::OggVorbis),
            to, why);
      });
    },
};

}  // namespace

const kestrane_speech_table& SpeechTable() {
  return kTable;
}

}  // namespace kestrane::speech
