// The engine the commands use, over the speech module's C table: each call
// turns its arguments into C types and gathers the results back into C++
// ones on this side, so no object of one C++ runtime reaches the other. The
// callbacks run inside the module's code and throw nothing into it: what
// the caller's sink throws is kept and thrown again once the module returns.
#include <exception>
#include <mutex>

#include "speech/engine_parts.hpp"
#include "text/module_calls.hpp"

namespace kestrane::speech {

namespace {

using text::ModuleCalls;
using text::Of;

const kestrane_speech_table* gTable = nullptr;

struct Gather {
  std::string text;
  std::string why;
  std::vector<Voice> voices;
  const SampleSink* sink = nullptr;
  std::exception_ptr thrown;
  bool failedHere = false;
};

using Calls = ModuleCalls<Gather>;

kestrane_speak_options OptionsOf(const SpeakOptions& o) {
  return {{o.voice.data(), o.voice.size()}, {o.language.data(), o.language.size()}, o.rate};
}

const Engine kEngine{
    []() { return gTable->sample_rate(); },
    [](const SpeakOptions& options, std::string_view text, const SampleSink& sink) {
      Gather g;
      g.sink = &sink;
      const kestrane_speak_options o = OptionsOf(options);
      int failed = gTable->speak(
          &o, text.data(), text.size(), &g,
          [](void* to, const std::int16_t* samples, std::size_t count) {
            auto* g = static_cast<Gather*>(to);
            if (g->thrown) return 0;
            try {
              return (*g->sink)(samples, count) ? 1 : 0;
            } catch (...) {
              g->thrown = std::current_exception();
              return 0;
            }
          },
          Calls::PutWhy);
      if (g.thrown) std::rethrow_exception(g.thrown);
      return Calls::Outcome(failed, g);
    },
    [](const SpeakOptions& options, std::string_view text, std::string& out) {
      Gather g;
      const kestrane_speak_options o = OptionsOf(options);
      int failed =
          gTable->phonemes(&o, text.data(), text.size(), &g, Calls::PutText, Calls::PutWhy);
      auto why = Calls::Outcome(failed, g);
      if (!why) out = std::move(g.text);
      return why;
    },
    []() {
      Gather g;
      gTable->voices(&g, [](void* to, const kestrane_voice* v) {
        Calls::Guarded(to, [&](Gather& g) {
          g.voices.push_back({Of(v->name), Of(v->language), Of(v->file)});
        });
      });
      return std::move(g.voices);
    },
    [](const std::string& path, const std::vector<std::int16_t>& samples, int rate,
       AudioFormat format) {
      Gather g;
      int failed = gTable->write_audio(
          path.data(), path.size(), samples.data(), samples.size(), rate,
          format == AudioFormat::Wav ? KESTRANE_AUDIO_WAV : KESTRANE_AUDIO_OGG_VORBIS, &g,
          Calls::PutWhy);
      return Calls::Outcome(failed, g);
    },
};

}  // namespace

console::Expected<const Engine*> Load() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    auto table = SpeechTableSource();
    if (table)
      gTable = *table;
    else
      failure = table.error().what;
  });
  if (!gTable) return console::WorkProblem(failure);
  return &kEngine;
}

}  // namespace kestrane::speech
