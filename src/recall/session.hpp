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

// Takes --type, --type=letters, --type=words, --hints and --in-order out of
// `args` (they may stand anywhere before "--"). Gives what is wrong, or "".
std::string TakeRecallArgs(std::vector<std::string>& args, RecallOptions& out);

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
