// Typed recall: the verse stands as blanks for its words and the person
// types the first letter of each word (or each whole word); every key is
// judged against the next word only, so a word that comes back ("the ...
// the ... the") can never be judged against another place. There is no
// going back: a wrong letter shows the word marked as missed and moves on.
// When the card asks for its reference, the reference is typed last and
// judged in its parts: the book and each number. Pure: keys in, marks out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "recall/words.hpp"

namespace kestrane::recall {

// The scheduler's four grades, with its numbers.
enum class Grade { Again = 1, Hard = 2, Good = 3, Easy = 4 };

// What the errors of one recall suggest: none Good, one or two Hard, more
// Again. Easy is the person's own call, never suggested.
Grade SuggestGrade(int errors);

enum class TypingMode {
  FirstLetters,  // one letter a word
  WholeWords,    // each word typed out, ended by a blank or Enter
};

enum class Mark {
  Hidden,  // not reached yet
  Right,
  Missed,  // a wrong letter or word was typed for it
  Hinted,  // asked for with the hint key; counts as missed
};

// How far a typed reference is from a card's: one error for a wrong book,
// one for each number wrong, missing or extra. The book may be written out
// or shortened the usual ways - any abbreviation that starts with the
// book's first letter (and its number: "1 Jn") and takes the rest of its
// letters in order: "Ps", "Psa", "Jn", "Mt", "Phm", "1co"; a plural "s" more
// is fine ("Psalms" for "Psalm"). Case, blanks and
// punctuation do not matter, so "ps 23 1" is "Psalm 23:1". Both texts are
// code page 437.
int ReferenceErrors(std::string_view cardReference, std::string_view typed);

class TypedRecall {
 public:
  enum class Phase { Words, Reference, Done };

  // `reference` (code page 437, blanks trimmed or not) is typed after the
  // words; empty when the card does not ask for it.
  TypedRecall(std::vector<Word> words, TypingMode mode, std::string_view reference = {});

  // One typed character (code page 437). First letters: only letters and
  // digits count. Whole words: a blank ends the word, anything else is part
  // of it (punctuation is folded away when it is judged). The reference
  // keeps every printable character. Returns whether anything
  // changed.
  bool Type(std::uint8_t key);
  // Backspace: takes back a letter of the whole word or the reference being
  // typed. A word once judged stays judged.
  bool Erase();
  // Enter: ends the whole word or the reference being typed.
  bool Submit();
  // Shows the next word, marked as hinted (an error: it was not recalled).
  bool Hint();

  Phase phase() const { return phase_; }
  TypingMode mode() const { return mode_; }
  const std::vector<Word>& words() const { return words_; }
  Mark mark(std::size_t word) const { return marks_[word]; }
  std::size_t next() const { return next_; }               // the word being asked
  const std::string& pending() const { return pending_; }  // whole word being typed
  const std::string& reference() const { return reference_; }
  const std::string& typedReference() const { return typedReference_; }
  int wordErrors() const;
  int referenceErrors() const { return referenceErrors_; }
  int Errors() const { return wordErrors() + referenceErrors_; }
  Grade Suggested() const { return SuggestGrade(Errors()); }

 private:
  void Judge(bool right);
  void AfterWords();

  std::vector<Word> words_;
  std::vector<Mark> marks_;
  TypingMode mode_;
  std::string reference_;
  Phase phase_ = Phase::Words;
  std::size_t next_ = 0;
  std::string pending_;
  std::string typedReference_;
  int referenceErrors_ = 0;
};

}  // namespace kestrane::recall
