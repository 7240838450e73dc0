// References as people say them, and the language a verse is written in.
#include "sound/spoken.hpp"

#include <gtest/gtest.h>

#include "speech/engine.hpp"

namespace kestrane::sound {
namespace {

// Every row compares the whole string, so the separators are fixed too: in English the colon
// becomes a plain gap, a hyphen "to", a comma "and", and a semicolon a comma that gives the voice
// a pause. Spanish rows keep their digits and their book name, with ", " for the colon and "al"
// for the hyphen.
TEST(SpokenReference, BooksInFullAndNumbersAsWords) {
  struct Case {
    const char* reference;
    const char* language;
    const char* spoken;
  };
  for (const auto& c : std::vector<Case>{
           {"John 3:16", "en", "John three sixteen"},
           {"1 Cor 13:4-7", "en", "First Corinthians thirteen four to seven"},
           {"1Cor 13:4-7", "en", "First Corinthians thirteen four to seven"},
           {"2 Tim 3:16  ", "en", "Second Timothy three sixteen"},
           {"3 John 1:4", "en", "Third John one four"},
           {"Ps 119:105", "en", "Psalm one hundred nineteen one hundred five"},
           {"Psalm 23:1", "en", "Psalm twenty three one"},
           {"Song 2:4", "en", "Song of Solomon two four"},
           {"Rom 8:28,31", "en", "Romans eight twenty eight and thirty one"},
           {"Gen 1", "en", "Genesis one"},
           {"Matt 5:3-7:29", "en", "Matthew five three to seven twenty nine"},
           {"John 3:16; 1 John 4:8", "en", "John three sixteen, First John four eight"},
           {"Revelation 22:21", "en", "Revelation twenty two twenty one"},  // as written
           {"Juan 3:16", "es", "Juan 3, 16"},
           {"1 Corintios 13:4-7", "es", "1 Corintios 13, 4 al 7"},
       }) {
    EXPECT_EQ(SpokenReference(c.reference, c.language), c.spoken) << c.reference;
  }
}

// Where the Bible library is loaded, any spelling of a book comes to its
// short form first, and so to its name in full.
TEST(SpokenReference, TheBibleLibraryNamesTheBook) {
  // Stands in for the library by swapping only the book: "Philippians" is 11 characters, so
  // substr(11) keeps " 4:13" and the result is "Phil 4:13"; "I Corinthians" is 13, which gives "1
  // Cor 10:13". The full names expected below therefore come from the short forms.
  Canonical canonical = [](std::string_view ref) -> std::optional<std::string> {
    if (ref.starts_with("Philippians")) return "Phil" + std::string(ref.substr(11));
    if (ref.starts_with("I Corinthians")) return "1 Cor" + std::string(ref.substr(13));
    return std::nullopt;
  };
  EXPECT_EQ(SpokenReference("Philippians 4:13", "en", canonical), "Philippians four thirteen");
  EXPECT_EQ(SpokenReference("I Corinthians 10:13", "en", canonical),
            "First Corinthians ten thirteen");
  // With no answer from the callback the book stays as typed, while chapter and verse still turn
  // into words.
  EXPECT_EQ(SpokenReference("Unknown 1:2", "en", canonical), "Unknown one two");
}

TEST(SpokenReference, NumberWords) {
  struct Case {
    long n;
    const char* words;
  };
  // The words are joined by blanks alone, with no "and" and no hyphen: 1189 is one thousand, one
  // hundred, eighty nine. The last row shows that a number may also come back as digits, so
  // callers can't count on words for large values.
  for (const auto& c : std::vector<Case>{{0, "zero"},
                                         {7, "seven"},
                                         {19, "nineteen"},
                                         {20, "twenty"},
                                         {42, "forty two"},
                                         {100, "one hundred"},
                                         {150, "one hundred fifty"},
                                         {176, "one hundred seventy six"},
                                         {1189, "one thousand one hundred eighty nine"},
                                         {123456, "123456"}})
    EXPECT_EQ(NumberWords(c.n), c.words) << c.n;
}

TEST(SpokenReference, TheLanguageOfAVerse) {
  EXPECT_EQ(GuessLanguage("For God so loved the world, that he gave his only begotten Son"), "en");
  EXPECT_EQ(GuessLanguage("Porque de tal manera amó Dios al mundo, que ha dado a su Hijo "
                          "unigénito"),
            "es");
  EXPECT_EQ(GuessLanguage("Jehová es mi pastor; nada me faltará."), "es");
  EXPECT_EQ(GuessLanguage("Jesus wept."), "en");
  // Empty text still gets a language, English, so a caller needs no separate case for it.
  EXPECT_EQ(GuessLanguage(""), "en");
}

// What espeak-ng makes of the words: the book said as a name, not spelt
// out, and the numbers as the number words are said.
TEST(SpokenReference, EspeakSpeaksTheWords) {
  auto loaded = speech::Load();
  ASSERT_TRUE(loaded) << loaded.error().what;
  const speech::Engine* engine = *loaded;
  speech::SpeakOptions o;
  // Failures are reported with EXPECT because an ASSERT returns without a value, which a lambda
  // returning a string can't do.
  auto phonemes = [&](const std::string& text) {
    std::string out;
    auto bad = engine->phonemes(o, text, out);
    EXPECT_FALSE(bad) << *bad;
    return out;
  };
  // The expected sounds come from the engine itself, so no phoneme spelling of one espeak-ng
  // version is fixed here. The raw reference must sound different, or the equality would show
  // nothing about the rewriting.
  std::string spoken = phonemes(SpokenReference("1 Cor 13:4-7", "en"));
  EXPECT_EQ(spoken, phonemes("First Corinthians thirteen four to seven"));
  EXPECT_NE(spoken, phonemes("1 Cor 13:4-7"));
  EXPECT_NE(spoken.find(phonemes("Corinthians")), std::string::npos) << spoken;
  EXPECT_NE(spoken.find(phonemes("thirteen")), std::string::npos) << spoken;
}

}  // namespace
}  // namespace kestrane::sound
