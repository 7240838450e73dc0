// Study with typed recall, fading hints and passages in order: a study
// session that asks each card its own way. Everything else - the plan of
// the day, the grades, REVIEW.DAT, undo, the summary - is the study
// session's own.
//
//   kestrane study --type           first letters typed, every miss counted
//   kestrane study --type=words     each word typed out
//   kestrane study --hints          said aloud, with fading hints
//   kestrane study --in-order P.PAK the PAK's cards in record order, each
//                                   cued by the card before it
//
// On the question screen F2 switches the way of answering (first letters,
// whole words, said aloud) and "?" shows one more word.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "recall/hints.hpp"
#include "recall/typing.hpp"
#include "recall/weak_words.hpp"
#include "study/session.hpp"

namespace kestrane::recall {

enum class AnswerWay { Said, FirstLetters, WholeWords };

struct RecallOptions {
  bool wanted = false;  // any of the options below was given
  AnswerWay way = AnswerWay::Said;
  bool inOrder = false;
  // study --passage (recall/passage.hpp): the verses before as context.
  bool passage = false;
  int context = 2;  // verses shown before the one asked
  int perDay = 0;   // cards of one passage a day; 0 no cap
  // study --weak (recall/weak_words.hpp): the cards with weak words, only
  // those words hidden.
  bool weak = false;
};

// The options of kestrane study: its scheduling (as due's), the ways of
// answering and the passages here, and speech (sound/study_voice.hpp).
inline constexpr console::Option StudyOptions[] = {
    {"--new", console::Takes::Value},
    {"--retention", console::Takes::Value},
    {"--cram"},
    {"--type", console::Takes::JoinedValue},
    {"--hints"},
    {"--in-order"},
    {"--listen"},
    {"--echo"},
    {"--pause", console::Takes::Value, {}, "a factor (1.2: the verse's spoken length and a fifth)"},
    {"--voice", console::Takes::Value, {}, "a voice's name (espeak-ng --voices)"},
    {"--rate", console::Takes::Value, {}, "words a minute (80 to 450)"},
    {"--passage"},
    {"--context", console::Takes::Value},
    {"--per-day", console::Takes::Value},
    {"--weak"},
};

// --type, --type=letters, --type=words, --hints and --in-order, from
// study's words as read against StudyOptions.
console::Expected<void> ReadRecallOptions(const console::Args& args, RecallOptions& out);

// The front card as it is being asked, from its question to its grade.
struct Asking {
  int level = 0;                                 // the hint level of its verse
  int extra = 0;                                 // words shown more with "?", said
  std::array<std::string, pak::LineCount> base;  // the lines typing stands on
  std::optional<TypedRecall> typed;              // typing, one of the typed ways
  std::vector<int> places;                       // of the words asked among the verse's
  std::string speechNotice;                      // row 5, where a cue takes row 16
  // The answer: what typing suggests, and the words it missed (for the grade).
  std::optional<Grade> suggested;
  int errors = 0;
  bool typedVerse = false;
  std::vector<study::MissedWord> missed;
};

// A study session asking its own way: the study model and what recall adds.
struct Model {
  study::Model study;
  RecallOptions options;
  // Every card one way, in record order; with --passage or --weak a long
  // verse as its line cards.
  std::vector<study::StudyCard> order;
  Slips slips;  // with --weak: the history's slips, and this session's
  Asking asking;
};

// The front card's asking begins (after every study update that brought a
// new question): its hint level, its typing.
study::Effects BeginAsking(Model& m, study::Effects fx);
study::Effects Update(Model& m, const std::string& key, const std::tm& now);
void Draw(const Model& m, console::Console& s);

class RecallSession : public study::Session {
 public:
  RecallSession(console::Console& con, std::vector<study::StudyCard> cards,
                study::SessionOptions options, RecallOptions recall);

  const Model& Recall() const { return recall_; }

 protected:
  study::Effects UpdateOn(const std::string& key, const std::tm& now) override;
  void DrawOn(console::Console& s) const override;
  bool SpeechHears() const override;
  void TakeSpeechNotice() override;
  void SpeechTookKey() override;
  study::Effects Opening() override;
  study::Effects Settle(study::Effects fx) override;

 private:
  Model recall_;  // its study model is the one the session runs
};

// The session the options ask for: the study session itself when none was
// given.
std::unique_ptr<study::Session> MakeSession(console::Console& con,
                                            std::vector<study::StudyCard> cards,
                                            study::SessionOptions options,
                                            const RecallOptions& recall);

}  // namespace kestrane::recall
