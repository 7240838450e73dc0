#include "recall/typing.hpp"

#include <algorithm>

#include "base/cp437.hpp"

namespace kestrane::recall {

namespace {

// A reference read as a book and its numbers: "1 John 3:16" is book "1" +
// "john", numbers 3 and 16. References are short and formal, so they are
// read by character class (runs of letters, runs of digits) rather than as
// words of running text: "1jn" and "23:1" both come apart as they should.
struct ReferenceParts {
  std::u32string bookNumber;  // "1" of "1 John"
  std::u32string bookLetters;
  std::vector<std::u32string> numbers;  // without leading zeros
};

ReferenceParts ReadReference(std::string_view cp437) {
  struct Run {
    bool digits;
    std::u32string text;
  };
  const text::Engine& engine = TextEngine();
  std::vector<Run> runs;
  bool inRun = false;
  for (char ch : cp437) {
    char32_t c = console::Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    bool digit = engine.isDigit(c);
    bool letter = engine.isLetter(c);
    if (!digit && !letter) {
      inRun = false;
      continue;
    }
    if (!inRun || runs.back().digits != digit) runs.push_back({digit, {}});
    inRun = true;
    runs.back().text += c;
  }
  ReferenceParts parts;
  std::size_t i = 0;
  for (; i < runs.size() && runs[i].digits; ++i) parts.bookNumber += Fold(runs[i].text);
  if (i == runs.size()) {  // no book at all: every run is a number
    parts.bookNumber.clear();
    i = 0;
  }
  for (; i < runs.size() && !runs[i].digits; ++i) parts.bookLetters += Fold(runs[i].text);
  for (; i < runs.size() && runs[i].digits; ++i) {
    std::u32string n = Fold(runs[i].text);
    n.erase(0, std::min(n.find_first_not_of(U'0'), n.size() - 1));
    parts.numbers.push_back(n);
  }
  return parts;
}

// "ps", "psa" and "psalm" for "psalm"; "jn" for "john", "mt" for "matthew".
bool BookMatches(const ReferenceParts& card, const ReferenceParts& typed) {
  if (typed.bookNumber != card.bookNumber) return false;
  const std::u32string& want = card.bookLetters;
  std::u32string got = typed.bookLetters;
  if (want.empty()) return got.empty();
  // "Psalms" for "Psalm", and the like.
  if (got.size() == want.size() + 1 && got.back() == U's' && got.starts_with(want)) got.pop_back();
  // One letter names too many books; a one-letter book may be typed whole.
  if (got.empty() || got.front() != want.front()) return false;
  if (got.size() < 2 && want.size() >= 2) return false;
  std::size_t at = 0;
  for (char32_t c : got) {
    at = want.find(c, at);
    if (at == std::u32string::npos) return false;
    ++at;
  }
  return true;
}

bool Printable(std::uint8_t key) {
  return key >= 32 && key != 127;
}

}  // namespace

Grade SuggestGrade(int errors) {
  if (errors <= 0) return Grade::Good;
  if (errors <= 2) return Grade::Hard;
  return Grade::Again;
}

int ReferenceErrors(std::string_view cardReference, std::string_view typed) {
  ReferenceParts want = ReadReference(cardReference), got = ReadReference(typed);
  int errors = 0;
  if (!want.bookLetters.empty() || !want.bookNumber.empty())
    errors += BookMatches(want, got) ? 0 : 1;
  else if (!got.bookLetters.empty())
    errors += 1;
  std::size_t n = std::max(want.numbers.size(), got.numbers.size());
  for (std::size_t i = 0; i < n; ++i)
    if (i >= want.numbers.size() || i >= got.numbers.size() || want.numbers[i] != got.numbers[i])
      ++errors;
  return errors;
}

TypedRecall::TypedRecall(std::vector<Word> words, TypingMode mode, std::string_view reference)
    : words_(std::move(words)), marks_(words_.size(), Mark::Hidden), mode_(mode) {
  std::string_view ref = reference;
  while (!ref.empty() && ref.back() == ' ') ref.remove_suffix(1);
  while (!ref.empty() && ref.front() == ' ') ref.remove_prefix(1);
  reference_ = std::string(ref);
  AfterWords();
}

int TypedRecall::wordErrors() const {
  return static_cast<int>(std::count_if(
      marks_.begin(), marks_.end(), [](Mark m) { return m != Mark::Right && m != Mark::Hidden; }));
}

void TypedRecall::Judge(bool right) {
  marks_[next_] = right ? Mark::Right : Mark::Missed;
  ++next_;
  pending_.clear();
  AfterWords();
}

void TypedRecall::AfterWords() {
  if (phase_ != Phase::Words || next_ < words_.size()) return;
  phase_ = reference_.empty() ? Phase::Done : Phase::Reference;
}

bool TypedRecall::Type(std::uint8_t key) {
  if (phase_ == Phase::Reference) {
    // Room for any usual form of a 15-character reference.
    if (!Printable(key) || typedReference_.size() >= 30) return false;
    typedReference_ += static_cast<char>(key);
    return true;
  }
  if (phase_ != Phase::Words) return false;
  std::u32string folded = FoldCp437(std::string_view(reinterpret_cast<const char*>(&key), 1));
  if (mode_ == TypingMode::FirstLetters) {
    if (folded.empty()) return false;
    Judge(folded.front() == words_[next_].First());
    return true;
  }
  // Only a blank ends a whole word: "name's" and "shepherd;" are typed as
  // they are written, the apostrophe and the semicolon folded away.
  if (key == ' ') return Submit();
  // A whole word is never longer than a line.
  if (!Printable(key) || pending_.size() >= 70) return false;
  pending_ += static_cast<char>(key);
  return true;
}

bool TypedRecall::Erase() {
  std::string& text = phase_ == Phase::Reference ? typedReference_ : pending_;
  if (phase_ == Phase::Done || text.empty()) return false;
  text.pop_back();
  return true;
}

bool TypedRecall::Submit() {
  if (phase_ == Phase::Reference) {
    referenceErrors_ = ReferenceErrors(reference_, typedReference_);
    phase_ = Phase::Done;
    return true;
  }
  if (phase_ != Phase::Words || mode_ != TypingMode::WholeWords || pending_.empty()) return false;
  Judge(FoldCp437(pending_) == words_[next_].folded);
  return true;
}

bool TypedRecall::Hint() {
  if (phase_ != Phase::Words) return false;
  marks_[next_] = Mark::Hinted;
  ++next_;
  pending_.clear();
  AfterWords();
  return true;
}

}  // namespace kestrane::recall
