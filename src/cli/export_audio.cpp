/*
 * Speaks a PAK's cards one by one into numbered audio files, then writes a playlist naming them in
 * order. ExportAudio checks the rate, the speech engine and the directory before it writes a file,
 * then gathers each card's samples in memory and has the engine encode them. Audio files and
 * playlist alike are written under a ".part" name and renamed by Settle once complete. The first
 * card that fails ends the run: files finished earlier stay, and no playlist is written.
 */
#include "cli/export_audio.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/cp437.hpp"
#include "base/rounding.hpp"
#include "sound/spoken.hpp"
#include "sound/study_voice.hpp"
#include "speech/engine.hpp"
#include "text/engine.hpp"

namespace kestrane::cli::internal {

namespace {

constexpr double kGapSeconds = 1.0;   // between the reference and the verse
constexpr double kTailSeconds = 0.5;  // after the verse, before the next card

// Replaces `path` with the file written at `path` + ".part".
std::optional<std::string> Settle(const std::string& path) {
  // rename replaces an existing file in one step, so a player never finds a half-written one under
  // the final name. Returns the reason on failure, nothing on success.
  if (std::rename((path + ".part").c_str(), path.c_str()) != 0) {
    // Taken before std::remove, which may change errno.
    std::string why = std::strerror(errno);
    std::remove((path + ".part").c_str());
    return why;
  }
  return std::nullopt;
}

}  // namespace

// Order 7 of 120 with "Ps 23:1" gives "007 Ps 23.1". Bytes from 0x80 up pass unchanged, so UTF-8
// letters stay whole. The order keeps names distinct when two cards share a reference.
std::string AudioFileStem(std::size_t order, std::size_t count, const std::string& reference) {
  int width = std::max(2, static_cast<int>(std::to_string(count).size()));
  char number[32];
  std::snprintf(number, sizeof number, "%0*zu", width, order);
  std::string out = std::string(number) + " ";
  for (char c : console::TrimEnd(reference)) {
    auto u = static_cast<unsigned char>(c);
    if (c == ':')
      out += '.';
    else if (std::isalnum(u) || c == ' ' || c == '-' || c == '.' || c == ',' || u >= 0x80)
      out += c;
    else
      out += '_';
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

int ExportAudio(Io& io, const std::vector<pak::ScriptureCard>& cards, const AudioExport& how) {
  speech::SpeakOptions base;
  base.voice = how.voice;
  if (!how.rate.empty()) {
    char* end = nullptr;
    long r = std::strtol(how.rate.c_str(), &end, 10);
    // Refuses a value without digits, one with text after them ("175x") and one out of range;
    // strtol's result for an overflowing number is out of range too.
    if (end == how.rate.c_str() || *end || r < 80 || r > 450)
      return io.Usage("--rate is 80 to 450 words a minute, not " + how.rate);
    base.rate = static_cast<int>(r);
  }
  auto loaded = speech::Load();
  if (!loaded) return io.Report(loaded.error());
  const speech::Engine* engine = *loaded;
  const int rate = engine->sampleRate();
  if (rate <= 0) {
    io.Error() << "espeak-ng could not start (are its voices, espeak-ng-data, installed?)\n";
    return Failed;
  }
  if (::mkdir(how.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    io.Error() << how.dir << ": " << std::strerror(errno) << "\n";
    return Failed;
  }
  // EEXIST was accepted above and may mean a plain file, so what stands there is checked.
  struct stat st {};
  if (::stat(how.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    io.Error() << how.dir << ": is not a directory\n";
    return Failed;
  }
  sound::Canonical canonical;
  if (auto t = text::Load())
    canonical = [t = *t](std::string_view ref) { return t->shortReference(ref); };

  const bool progress = ::isatty(STDERR_FILENO) != 0;
  const std::string ext = how.ogg ? ".ogg" : ".wav";
  // Cards without a reference are dropped before numbering, so the numbers run without gaps.
  std::vector<const pak::ScriptureCard*> spoken;
  for (const auto& c : cards)
    if (!console::TrimEnd(c.reference).empty()) spoken.push_back(&c);
  std::string playlist = "#EXTM3U\n";
  for (std::size_t i = 0; i < spoken.size(); ++i) {
    study::StudyCard card;
    card.reference = console::Cp437ToUtf8(console::TrimEnd(spoken[i]->reference));
    card.card = *spoken[i];
    const std::string verse = sound::VerseText(card);
    speech::SpeakOptions o = base;
    // Guessed anew for each verse, so one PAK may mix languages.
    o.language = sound::GuessLanguage(verse);
    const std::string reference = sound::SpokenReference(card.reference, o.language, canonical);
    if (progress)
      io.err << "\rkestrane: export: " << i + 1 << "/" << spoken.size() << " " << card.reference
             << "\x1b[K" << std::flush;
    std::vector<std::int16_t> samples;
    auto keep = [&](const std::int16_t* s, std::size_t n) {
      samples.insert(samples.end(), s, s + n);
      return true;
    };
    std::optional<std::string> failure = engine->speak(o, reference, keep);
    // At 22050 samples a second the gap is 22050 zeros and the tail 11025.
    samples.resize(samples.size() + static_cast<std::size_t>(kGapSeconds * rate), 0);
    if (!failure) failure = engine->speak(o, verse, keep);
    samples.resize(samples.size() + static_cast<std::size_t>(kTailSeconds * rate), 0);
    const std::string file = AudioFileStem(i + 1, spoken.size(), card.reference) + ext;
    const std::string path = how.dir + "/" + file;
    if (!failure)
      failure =
          engine->writeAudio(path + ".part", samples, rate,
                             how.ogg ? speech::AudioFormat::OggVorbis : speech::AudioFormat::Wav);
    if (!failure) failure = Settle(path);
    if (failure) {
      if (progress) io.err << "\n";
      std::remove((path + ".part").c_str());
      io.Error() << path << ": " << *failure << "\n";
      return Failed;
    }
    // The length counts both silences, as the file holds them.
    long seconds = console::RoundToLong(static_cast<double>(samples.size()) / rate);
    playlist += "#EXTINF:" + std::to_string(seconds) + "," + card.reference + "\n" + file + "\n";
  }
  if (progress) io.err << "\n";
  // "WORD.PAK" gives "WORD"; a name without a dot is kept whole.
  std::string stem = how.pakBase.substr(0, how.pakBase.find('.'));
  const std::string list = how.dir + "/" + stem + ".m3u";
  {
    std::ofstream f(list + ".part", std::ios::binary | std::ios::trunc);
    f << playlist;
    // Closing flushes the last bytes, so a full disk shows in the state tested next.
    f.close();
    if (!f) {
      std::remove((list + ".part").c_str());
      io.Error() << list << ": " << std::strerror(errno) << "\n";
      return Failed;
    }
  }
  if (auto bad = Settle(list)) {
    io.Error() << list << ": " << *bad << "\n";
    return Failed;
  }
  io.out << spoken.size() << (spoken.size() == 1 ? " card" : " cards") << " spoken into " << how.dir
         << "/ (" << (how.ogg ? "Ogg Vorbis" : "WAV") << "), playlist " << list << "\n";
  return Ok;
}

}  // namespace kestrane::cli::internal
