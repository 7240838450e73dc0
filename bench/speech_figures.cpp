// speech_figures: the speech figures, each against its target, measured in
// one run on the sample PAKs' verses synthesised into memory (as the study
// screens speak them, less the device's own buffer):
//   - from a card's question to its first audio sample (the narrator's
//     thread, espeak-ng choosing the voice and starting the verse);
//   - synthesis speed: seconds of speech made per second of work.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sound/narrator.hpp"
#include "sound/study_voice.hpp"
#include "speech/engine.hpp"
#include "study/schedule.hpp"

using namespace kestrane;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<study::StudyCard> Cards(const std::string& samples) {
  std::vector<study::StudyCard> out;
  for (const char* name : {"START.PAK", "WORD.PAK", "PSALM23.PAK"}) {
    std::ifstream in(samples + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    for (auto& c : study::CardsOfPak(name, ss.str()))
      if (c.way == study::Way::ReferenceToVerse) out.push_back(c);
  }
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Row(const char* what, const std::string& ours, const std::string& target, bool ok) {
  std::printf("%-44s %14s   target %-10s %s\n", what, ours.c_str(), target.c_str(),
              ok ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: speech_figures SAMPLES_DIR\n", stderr);
    return 2;
  }
  auto loaded = speech::Load();
  const speech::Engine* engine = loaded ? *loaded : nullptr;
  const std::string why = loaded ? std::string() : loaded.error().what;
  // The first card of a session also pays for espeak-ng starting (its
  // voice data read): the session starts it before the first card shows.
  auto cold = Clock::now();
  if (!engine || engine->sampleRate() <= 0) {
    std::fprintf(stderr, "speech_figures: %s\n", why.c_str());
    return 1;
  }
  const double starting = std::chrono::duration<double>(Clock::now() - cold).count();
  const int rate = engine->sampleRate();
  auto cards = Cards(argv[1]);
  speech::SpeakOptions options;

  // First sample: a narrator on a memory device, each verse said as its card shows.
  std::vector<double> firsts;
  {
    sound::Narrator narrator(*engine, std::make_unique<sound::MemoryOutput>());
    for (int round = 0; round < 3; ++round)
      for (const auto& c : cards) {
        auto shown = Clock::now();
        narrator.Say(sound::VerseText(c), options);
        narrator.Wait();
        firsts.push_back(std::chrono::duration<double>(narrator.FirstSample() - shown).count());
      }
  }
  double first = Median(firsts), worst = *std::max_element(firsts.begin(), firsts.end());

  // Speed: every verse and reference, synthesised whole.
  std::size_t samples = 0;
  auto start = Clock::now();
  for (const auto& c : cards)
    for (const std::string& text : {sound::ReferenceText(c, nullptr), sound::VerseText(c)})
      engine->speak(options, text, [&](const std::int16_t*, std::size_t n) {
        samples += n;
        return true;
      });
  double work = std::chrono::duration<double>(Clock::now() - start).count();
  double heard = static_cast<double>(samples) / rate;
  double speed = heard / work;

  char a[64], b[64];
  std::snprintf(a, sizeof a, "%.1f ms", first * 1000);
  std::snprintf(b, sizeof b, "%.1f ms", worst * 1000);
  Row("card shown to first audio sample (median)", a, "<= 150 ms", first <= 0.150);
  Row("card shown to first audio sample (worst)", b, "<= 150 ms", worst <= 0.150);
  std::snprintf(a, sizeof a, "%.1f ms", starting * 1000);
  Row("espeak-ng starting (once, as a session starts)", a, "report only", true);
  std::snprintf(a, sizeof a, "%.0f x", speed);
  Row("synthesis speed against real time", a, ">= 10 x", speed >= 10);
  std::printf("(%zu verses: %.1f s of speech made in %.2f s)\n", cards.size(), heard, work);
  return first <= 0.150 && speed >= 10 ? 0 : 1;
}
