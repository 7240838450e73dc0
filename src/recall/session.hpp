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

#include <memory>
#include <string>
#include <vector>

#include "console/command_line.hpp"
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

class RecallSession : public study::Session {
 public:
  RecallSession(console::Console& con, std::vector<study::StudyCard> cards,
                study::SessionOptions options, RecallOptions recall);

 protected:
  study::Answer Ask(const study::StudyCard& card, bool isNew, bool again) override;
  std::string AfterGrade(const study::ReviewLine& line) override;

 private:
  enum class Outcome { Answered, Switch, End, Undo };
  Outcome Said(const study::StudyCard& card, bool isNew, bool again);
  Outcome Typed(const study::StudyCard& card, bool isNew, bool again, TypedRecall& recall);
  study::Answer GradeKeys(std::optional<recall::Grade> suggested, int errors);
  void DrawQuestion(const study::StudyCard& card, bool isNew, bool again);
  int HintLevel(const study::StudyCard& card) const;
  const study::StudyCard* Previous(const study::StudyCard& card) const;

  RecallOptions recall_;
  std::vector<study::StudyCard> order_;  // every card one way, in record order
  // The verse typed last: the words it missed, for AfterGrade.
  bool typedVerse_ = false;
  std::vector<study::MissedWord> missed_;
  Slips slips_;  // with --weak: the history's slips, and this session's
};

// The session the options ask for: the study session itself when none was
// given.
std::unique_ptr<study::Session> MakeSession(console::Console& con,
                                            std::vector<study::StudyCard> cards,
                                            study::SessionOptions options,
                                            const RecallOptions& recall);

}  // namespace kestrane::recall
