/*
 * Checks first-letter prompts at three levels: the text made from a verse, its fit on a card for
 * the sample PAKs, and the sheet the export command prints. The first test lays out its own verses
 * through the fixture, while the other two read the samples directory of the source tree and so
 * depend on the files there.
 */
#include "recall/prompt.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "cli/cli_run.hpp"
#include "cli/prompt_text.hpp"
#include "pak/record.hpp"
#include "recall/recall_fixture.hpp"

namespace kestrane::recall {
namespace {

TEST(Prompt, FirstLettersKeepThePunctuation) {
  struct Case {
    const char* verse;
    const char* prompt;
  };
  // An apostrophe inside a word belongs to it (l'Éternel gives l), a hyphen begins a new word
  // (well-pleased gives w-p), and a number keeps its first digit.
  for (const auto& c : std::vector<Case>{
           {testkit::Psalm23_1, "T L i m s; I s n w."},
           // Two lines on the card, the line end a blank like any other.
           {"He maketh me to lie down in green pastures: he leadeth me beside the still waters.",
            "H m m t l d i g p: h l m b t s w."},
           {"Have not I commanded thee? Be strong and of a good courage; be not afraid,",
            "H n I c t? B s a o a g c; b n a,"},
           {"\"Come,\" said he (to them) - well-pleased, in 1611... 'twas  so.",
            "\"C,\" s h (t t) - w-p, i 1... 't s."},
           {"Écoute, Israël! l'Éternel est un.", "É, I! l e u."},
           {"", ""},
       }) {
    // The prompt comes back in CP437, so it is converted before it is compared with the UTF-8
    // literals.
    EXPECT_EQ(console::Cp437ToUtf8(FirstLetterPrompt(testkit::Verse("X 1:1", c.verse))), c.prompt);
  }
}

std::vector<pak::ScriptureCard> ReadPak(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string data = ss.str();
  std::vector<pak::ScriptureCard> cards;
  // Records have a fixed length and no separator, so the file is opened as binary to keep the
  // offsets true.
  for (std::size_t at = 0; at < data.size(); at += pak::RecordLength)
    cards.push_back(pak::DecodeRecord(std::string_view(data).substr(at)));
  return cards;
}

// A prompt is never longer than its verse, so it always fits a card of its
// own; checked with the import's own fitting on every sample card.
TEST(Prompt, EveryPromptOfTheSamplePaksFitsACard) {
  int cards = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KESTRANE_SOURCE_DIR "/samples")) {
    if (entry.path().extension() != ".PAK") continue;
    for (const auto& card : ReadPak(entry.path())) {
      ++cards;
      pak::ScriptureCard laidOut;
      auto why = cli::PromptCard(card, laidOut);
      // Reading *why is sound here because the message is evaluated just when the check fails,
      // that is, when why holds a reason.
      EXPECT_FALSE(why) << card.reference << ": " << *why;
      EXPECT_EQ(laidOut.reference, card.reference);
      std::string prompt = FirstLetterPrompt(card), verse;
      for (const auto& l : card.lines) verse += l;
      // Blanks at the end of the last line do not count as verse. For Psalm 23:1 this compares 19
      // characters with 42.
      EXPECT_LT(prompt.size(), verse.find_last_not_of(' ') + 1) << card.reference;
      EXPECT_FALSE(prompt.empty()) << card.reference;
    }
  }
  // Without this the test would pass on a directory with no PAK in it, having checked nothing.
  EXPECT_GE(cards, 30);
}

TEST(Prompt, ExportWritesAPromptSheet) {
  auto r = testkit::RunKestrane(
      {"export", "--format", "prompts", KESTRANE_SOURCE_DIR "/samples/PSALM23.PAK"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The header names the file without its directory, and a prompt stays on one line even where its
  // verse takes several on the card.
  EXPECT_EQ(r.out,
            "PSALM23.PAK, 6 cards\n"
            "\nPsalm 23:1\nT L i m s; I s n w.\n"
            "\nPsalm 23:2\nH m m t l d i g p: h l m b t s w.\n"
            "\nPsalm 23:3\nH r m s: h l m i t p o r f h n s.\n"
            "\nPsalm 23:4\nY, t I w t t v o t s o d, I w f n e: f t a w m; t r a t s t c m.\n"
            "\nPsalm 23:5\nT p a t b m i t p o m e: t a m h w o; m c r o.\n"
            "\nPsalm 23:6\nS g a m s f m a t d o m l: a I w d i t h o t L f e.\n");
}

}  // namespace
}  // namespace kestrane::recall
