/*
 * Checks how a card's text becomes words and how TypedRecall judges keys typed against them. Verse
 * builds a card, FindWords cuts it into words with their places and folded forms, and TypedRecall
 * takes those words, a mode and sometimes a reference. TypeAll then feeds keys one by one, and the
 * outcome is read back through Shown, Errors, Suggested and phase. The largest test is a table of
 * key strings with expected results; the others cover word positions, folding, arbitrary bytes and
 * keys after the end.
 */
#include "recall/typing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cp437.hpp"
#include "pak/card.hpp"
#include "recall/hints.hpp"
#include "recall/prompt.hpp"
#include "recall/recall_fixture.hpp"
#include "recall/words.hpp"

namespace kestrane::recall {
namespace {

using testkit::Verse;

// The words as the screen would show them: right words as written, missed
// ones in [brackets], hinted ones in {braces}, the rest as "_".
std::string Shown(const TypedRecall& r) {
  std::string out;
  for (std::size_t i = 0; i < r.words().size(); ++i) {
    if (i) out += ' ';
    std::string w = console::Cp437ToUtf8(r.words()[i].text);
    // Judged on the mark alone, so a hidden word gives "_" whatever its length and its text never
    // reaches the expected string.
    switch (r.mark(i)) {
      case Mark::Hidden:
        out += "_";
        break;
      case Mark::Right:
        out += w;
        break;
      case Mark::Missed:
        out += "[" + w + "]";
        break;
      case Mark::Hinted:
        out += "{" + w + "}";
        break;
    }
  }
  return out;
}

// Keys as UTF-8 text turned into code page 437; "\n" is Enter, "\b"
// Backspace, "\t" the hint key.
void TypeAll(TypedRecall& r, const std::string& utf8) {
  // A view into the caller's string: the loop shortens the view and leaves the keys themselves
  // untouched.
  std::string_view rest = utf8;
  while (!rest.empty()) {
    auto step = console::DecodeUtf8(rest);
    rest.remove_prefix(step.consumed);
    // Neither the decoded character nor its code page 437 form is checked before use, so a key
    // string must be valid UTF-8 made of characters that code page has.
    char32_t c = *step.cp;
    // The three control characters are picked out before the conversion, or they would be typed as
    // card bytes. In "ps 24\b3 1\n" the \b removes the 4, so Enter submits "ps 23 1".
    if (c == U'\n')
      r.Submit();
    else if (c == U'\b')
      r.Erase();
    else if (c == U'\t')
      r.Hint();
    else
      r.Type(*console::UnicodeToCp437(c));
  }
}

TEST(Words, IcuWordBoundariesKeepWordsWhereTheyStand) {
  auto card = Verse("Psalm 23:3",
                    "He restoreth my soul: he leadeth me in the paths of righteousness for his "
                    "name's sake. Well-pleased, 12 times.");
  auto words = FindWords(card);
  std::vector<std::string> texts;
  for (const auto& w : words) texts.push_back(console::Cp437ToUtf8(w.text));
  // Punctuation around a word is left out and a hyphen splits, so "Well-pleased" is two words, but
  // the apostrophe inside "name's" stays. Digits make a word too.
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "He",   "restoreth", "my", "soul",          "he",  "leadeth", "me",     "in",
                "the",  "paths",     "of", "righteousness", "for", "his",     "name's", "sake",
                "Well", "pleased",   "12", "times"}));
  // Line 2 of the card, where the import wrapped it, is "his name's sake. ...".
  EXPECT_EQ(words[14].line, 1);
  // Columns count from 0 within the wrapped line: "his" fills 0 to 2, the blank is 3, so "name's"
  // starts at 4.
  EXPECT_EQ(words[14].column, 4);
  // The length is that of the text on the card, apostrophe included: 6 here, though the folded
  // form "names" has 5 letters.
  EXPECT_EQ(words[14].length, 6);
  EXPECT_EQ(words[3].line, 0);
  // "He restoreth my " takes columns 0 to 15, which puts "soul" at 16.
  EXPECT_EQ(words[3].column, 16);
  EXPECT_EQ(words[14].folded, U"names");
}

TEST(Words, FoldingDropsCaseAccentsAndPunctuation) {
  EXPECT_EQ(Fold(U"L'Éternel"), U"leternel");
  EXPECT_EQ(Fold(U"ISRAËL!"), U"israel");
  // Folding can lengthen a word, as one ß becomes two letters, so a folded length must not be used
  // to measure the card.
  EXPECT_EQ(Fold(U"Straße"), U"strasse");
  EXPECT_EQ(Fold(U" ;,. "), U"");
}

TEST(Typing, TableOfTypedRecalls) {
  const char* deut6_4 = "Écoute, Israël! l'Éternel, notre Dieu, est le seul Éternel.";
  const char* isaiah6_3 =
      "And one cried unto another, and said, Holy, holy, holy, is the LORD of hosts: the "
      "whole earth is full of his glory.";
  const char* john1_1 =
      "In the beginning was the Word, and the Word was with God, and the Word was God.";
  struct Case {
    const char* what;
    const char* reference;
    const char* verse;  // nullptr: the reference alone is asked
    TypingMode mode;
    bool asksReference;
    const char* keys;
    const char* shown;
    // Missed and hinted words both count here, and so do wrong parts of the reference. Across the
    // rows 0 errors suggest Good, 1 or 2 Hard, and 3 Again.
    int errors;
    Grade grade;
  };
  const auto F = TypingMode::FirstLetters;
  const auto W = TypingMode::WholeWords;
  // In first-letter mode a key is spent on one word, right or wrong. With "tlimxisnw" the x is
  // used up on "shepherd" and the following i is judged against "I", so one slip does not shift
  // the rest. In whole-word mode a blank or Enter closes the word: "shal\bll" is mended to "shall"
  // before its blank, while "sheep" and "wnat" are closed wrong, giving 2 errors. The last row
  // runs straight from the ninth letter into the reference, with no key between them.
  const std::vector<Case> cases = {
      {"right first letters", "Psalm 23:1", testkit::Psalm23_1, F, false, "tlimsisnw",
       "The LORD is my shepherd I shall not want", 0, Grade::Good},
      {"one wrong letter: the word is marked and the next one asked", "Psalm 23:1",
       testkit::Psalm23_1, F, false, "tlimxisnw", "The LORD is my [shepherd] I shall not want", 1,
       Grade::Hard},
      {"two wrong letters", "Psalm 23:1", testkit::Psalm23_1, F, false, "tlimxisxw",
       "The LORD is my [shepherd] I shall [not] want", 2, Grade::Hard},
      {"three wrong letters", "Psalm 23:1", testkit::Psalm23_1, F, false, "xlimxisxw",
       "[The] LORD is my [shepherd] I shall [not] want", 3, Grade::Again},
      {"case, blanks and punctuation do not count", "Psalm 23:1", testkit::Psalm23_1, F, false,
       "TL i;M, s.  I-S n W!", "The LORD is my shepherd I shall not want", 0, Grade::Good},
      {"accents on either side", "Deut 6:4", deut6_4, F, false, "éilndElsè",
       "Écoute Israël l'Éternel notre Dieu est le seul Éternel", 0, Grade::Good},
      {"half typed: the rest stays hidden", "Psalm 23:1", testkit::Psalm23_1, F, false, "tli",
       "The LORD is _ _ _ _ _ _", 0, Grade::Good},
      {"a hint shows the next word and counts against it", "Psalm 23:1", testkit::Psalm23_1, F,
       false, "tlim\tisnw", "The LORD is my {shepherd} I shall not want", 1, Grade::Hard},
      {"repeated words: each is judged at its own place", "John 1:1", john1_1, F, false,
       "itbwtwatwwwgatwwg",
       "In the beginning was the Word and the Word was with God and the Word was God", 0,
       Grade::Good},
      {"repeated words: one miss stays one miss", "Isaiah 6:3", isaiah6_3, F, false,
       "aocuaashhxitlohtweifohg",
       "And one cried unto another and said Holy holy [holy] is the LORD of hosts the whole "
       "earth is full of his glory",
       1, Grade::Hard},
      {"whole words, typed as written or not", "Psalm 23:3",
       "He restoreth my soul: he leadeth me in the paths of righteousness for his name's sake.", W,
       false,
       "HE restoreth my soul: he leadeth me in the paths of righteousness for his names sake\n",
       "He restoreth my soul he leadeth me in the paths of righteousness for his name's sake", 0,
       Grade::Good},
      {"whole words: a wrong word is missed, a typo taken back is not", "Psalm 23:1",
       testkit::Psalm23_1, W, false, "the lord is my sheep I shal\bll not wnat ",
       "The LORD is my [shepherd] I shall not [want]", 2, Grade::Hard},
      {"whole words: repeated words", "John 1:1", john1_1, W, false,
       "in the beginning was the word and the word was with god and the word was god ",
       "In the beginning was the Word and the Word was with God and the Word was God", 0,
       Grade::Good},
      {"the reference in short form", "Psalm 23:1", nullptr, F, true, "ps 23 1\n", "", 0,
       Grade::Good},
      {"the reference spelt out, plural book", "Psalm 23:1", nullptr, F, true, "Psalms 23:1\n", "",
       0, Grade::Good},
      {"the reference with a wrong verse", "Psalm 23:1", nullptr, F, true, "ps 23 2\n", "", 1,
       Grade::Hard},
      {"the reference of another verse", "Psalm 23:1", nullptr, F, true, "jn 3 16\n", "", 3,
       Grade::Again},
      {"the reference corrected before Enter", "Psalm 23:1", nullptr, F, true, "ps 24\b3 1\n", "",
       0, Grade::Good},
      {"a numbered book, shortened", "1 John 4:8", nullptr, F, true, "1jn 4.8\n", "", 0,
       Grade::Good},
      {"a numbered book without its number", "1 John 4:8", nullptr, F, true, "jn 4 8\n", "", 1,
       Grade::Hard},
      {"a verse range", "Proverbs 3:5-6", nullptr, F, true, "prov 3 5-6\n", "", 0, Grade::Good},
      {"words, then the reference", "Psalm 23:1", testkit::Psalm23_1, F, true, "tlimxisnwps 23 1\n",
       "The LORD is my [shepherd] I shall not want", 1, Grade::Hard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Word> words;
    // A row without a verse leaves the word list empty, so its first key already belongs to the
    // reference.
    if (c.verse) words = FindWords(Verse(c.reference, c.verse));
    std::string ref = c.asksReference ? std::string(c.reference) : "";
    TypedRecall r(words, c.mode, ref);
    TypeAll(r, c.keys);
    EXPECT_EQ(Shown(r), c.shown);
    EXPECT_EQ(r.Errors(), c.errors);
    EXPECT_EQ(r.Suggested(), c.grade);
    // The one unfinished row is recognised by its exact text, so rewording it in the table means
    // rewording it here as well.
    bool finished = std::string(c.what) != "half typed: the rest stays hidden";
    EXPECT_EQ(r.phase() == TypedRecall::Phase::Done, finished);
  }
}

// A damaged PAK can hold any byte: every one of the 256 on a card, and every
// one typed, in both modes and in the reference.
TEST(Typing, AnyByteOnTheCardAndAnyKey) {
  pak::ScriptureCard card;
  for (int b = 0; b < 256; ++b)
    card.lines[static_cast<std::size_t>(b / 70)][static_cast<std::size_t>(b % 70)] =
        static_cast<char>(b);
  auto words = FindWords(card);
  // The letters among the bytes must yield words; with an empty list the loop below would pass
  // without checking anything.
  ASSERT_FALSE(words.empty());
  for (const auto& w : words) {
    // Bytes that fold to nothing, such as lone punctuation, must not come back as words, since
    // there would be no letter to type for them.
    EXPECT_FALSE(w.folded.empty());
    EXPECT_GE(w.column, 0);
    EXPECT_LE(w.column + w.length, pak::LineLength);
    // Line, column and length must cut exactly the word's own text out of the card, one byte to a
    // column.
    EXPECT_EQ(card.lines[static_cast<std::size_t>(w.line)].substr(
                  static_cast<std::size_t>(w.column), static_cast<std::size_t>(w.length)),
              w.text);
  }
  EXPECT_LE(FirstLetterPrompt(card).size(), 256u);
  // The last level, NoHintLevel, is included. Hiding letters must not change a line's width at any
  // level, or the text would shift in its row.
  for (int level = 0; level <= NoHintLevel; ++level)
    for (const auto& line : HintedLines(card, words, level, level))
      EXPECT_EQ(line.size(), static_cast<std::size_t>(pak::LineLength));
  for (auto mode : {TypingMode::FirstLetters, TypingMode::WholeWords}) {
    // The reference asked for is the card's second line, which holds bytes 70 to 139 rather than a
    // real book and verse.
    TypedRecall r(words, mode, card.lines[1]);
    // The cap of 200 rounds turns a recall that never finishes into a failed check below instead
    // of a hang.
    for (int round = 0; round < 200 && r.phase() != TypedRecall::Phase::Done; ++round) {
      for (int b = 0; b < 256; ++b) r.Type(static_cast<std::uint8_t>(b));
      r.Erase();
      // Enter closes what the round has typed; the reference waits for it, so typing bytes alone
      // would not reach Done.
      r.Submit();
    }
    EXPECT_EQ(r.phase(), TypedRecall::Phase::Done);
    EXPECT_GE(r.Errors(), 1);
  }
}

TEST(Typing, KeysAfterTheEndChangeNothing) {
  TypedRecall r(FindWords(Verse("Psalm 23:1", testkit::Psalm23_1)), TypingMode::FirstLetters);
  // The ninth letter answers the last word and, with no reference to ask, ends the recall without
  // Enter.
  TypeAll(r, "tlimsisnw");
  ASSERT_EQ(r.phase(), TypedRecall::Phase::Done);
  // Before the end a wrong letter or a hint would each add an error. Here they return false and
  // the count stays at 0.
  EXPECT_FALSE(r.Type('x'));
  EXPECT_FALSE(r.Hint());
  EXPECT_FALSE(r.Submit());
  EXPECT_EQ(r.Errors(), 0);
}

}  // namespace
}  // namespace kestrane::recall
