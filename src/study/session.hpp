// A study session on the console: the day's due cards, most overdue first,
// then new ones; each question, any key, the answer, then a grade. Every
// grade is appended to REVIEW.DAT and durable before the next card shows.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "study/history.hpp"
#include "study/schedule.hpp"
#include "study/speech_hook.hpp"

namespace kestrane::study {

struct SessionOptions {
  std::string logPath;  // REVIEW.DAT, beside SCORE.DAT
  fsrs::Parameters parameters;
  int newLimit = 10;  // new cards a day, across PAKs
  bool cram = false;  // ask everything, record nothing
};

struct SessionSummary {
  int reviewed = 0;             // grades given (a missed card asked again counts again)
  int fresh = 0;                // new cards graded for the first time
  int missed = 0;               // grades of Again
  long seconds = 0;             // from the first question to the end
  std::optional<long> nextDue;  // the first day after the session a card is due
  bool cram = false;            // nothing was recorded, the schedule is as before
  bool writeFailed = false;     // REVIEW.DAT refused a grade; the session ended there
  std::string failure;          // what it said
};

// A card in the session's queue; `again` when it comes back after a miss.
struct Queued {
  StudyCard card;
  bool again = false;
};

// The screens of a session, each waiting for a key.
enum class Phase {
  Question,  // the card's one side: any key shows the answer
  Answer,    // both sides and the four grades
  LastCard,  // every card graded: the last grade can still be taken back
  Summary,   // the summary box: any key ends
  Over,      // the session has ended
};

// The question on the screen, fixed when it came up.
struct Shown {
  Queued front;
  std::string when;                        // "NEW CARD", "DUE TODAY", "MISSED: ASKED AGAIN"
  std::string notice;                      // row 16, shown with this card
  bool canUndo = false;                    // U - UNDO on its prompts
  std::array<fsrs::Outcome, 4> preview{};  // what each grade gives, from the answer on
};

// What a grade changed, to take it back.
struct Step {
  Schedule schedule;
  std::deque<Queued> queue;
  SessionSummary summary;
  std::optional<history::Written> appended;
};

// Everything a study session is: the schedule, the queue, the grades that
// can be taken back, and the screen it waits on. Plain data; Update changes
// it, Draw shows it, and neither reads the clock, a file or the terminal.
struct Model {
  std::vector<StudyCard> cards;  // every card of the PAKs studied
  Schedule schedule;
  std::deque<Queued> queue;
  std::vector<Step> undo;
  SessionSummary summary;
  bool cram = false;
  long today = 0;
  long started = 0;  // seconds (day number * 86400 + time of day)
  long asked = 0;    // when the front card's question came up
  Phase phase = Phase::Question;
  Phase beneath = Phase::Over;  // the screen the summary box stands on; Over: none
  Shown shown;
  std::string notice;  // for the next question
  bool speech = false;
  std::string speechKeys;  // the keys speech adds to the prompt

  bool CanUndo() const { return !undo.empty(); }
};

// What the driver carries out after an update, in this order.
struct Effects {
  // A grade to append to REVIEW.DAT, with the lines that belong to it; the
  // driver reports Recorded or Refused.
  std::optional<ReviewLine> append;
  std::string appendAlso;
  // Take the last grade back (undo.back().appended); the driver reports TookBack.
  bool takeBack = false;
  bool flush = false;        // a new screen: drop the keys typed ahead
  bool sayQuestion = false;  // speech: the question, which may give the key
  bool sayAnswer = false;
  bool sayFirst = false;  // the answer said before the keys typed ahead are dropped
};

// Seconds on the session's clock: day number * 86400 + the time of day.
long SecondsOf(const std::tm& t);

// The day's plan (or every card, cramming) from the schedule read for the
// cards; the first question, or the summary when there is nothing to ask.
Model StartModel(std::vector<StudyCard> cards, Schedule schedule, const SessionOptions& options,
                 const std::tm& now);
Effects Update(Model& m, const std::string& key, const std::tm& now);
// The screen the model waits on, whole. (On the console, whose windows
// these are; none of them explodes, so nothing is paced or shown here.)
void Draw(const Model& m, console::Console& s);

// The pieces the update of another way of asking is made of.
// The front card's question comes up (or the last-card box, or the summary).
Effects NextQuestion(Model& m, const std::tm& now);
// Grades the front card; a missed card comes back three cards later.
// `appendAlso`: lines to append with the grade; `againAtEnd`: the card is
// asked once more at the end of the queue (taken back with the grade).
Effects GradeFront(Model& m, fsrs::Grade g, const std::tm& now, std::string appendAlso = {},
                   bool againAtEnd = false);
// The last grade is to be taken back (only while CanUndo()).
Effects AskUndo(Model& m);
// Ends the session: its summary box.
Effects Finish(Model& m, const std::tm& now);
// The answer comes up: the grades' intervals as of `now`.
Effects ShowAnswer(Model& m, const std::tm& now);
// What the driver reports back.
void Recorded(Model& m, std::optional<history::Written> written);
Effects Refused(Model& m, const std::string& failure, const std::tm& now);
Effects TookBack(Model& m, bool taken, const std::tm& now);
// The frame, the counts, the last-card box and the summary box.
void DrawFrame(const Model& m, console::Console& s);
void DrawCounts(const Model& m, console::Screen& s);
void DrawLastCardBox(console::Console& s);
void DrawSummaryBox(const Model& m, console::Console& s);
// The screen of `phase`, its question and answer drawn by the views given
// (the last-card and summary boxes stand on them).
using CardView = std::function<void(console::Console&)>;
void DrawPhase(const Model& m, Phase phase, console::Console& s, const CardView& question,
               const CardView& answer);

class Session {
 public:
  // `cards`: every card of the PAKs studied (CardsOfPak); the log at
  // options.logPath is replayed for their schedule.
  Session(console::Console& con, std::vector<StudyCard> cards, SessionOptions options);
  virtual ~Session() = default;

  // The whole session, to its summary box and a key after it: draw, show,
  // read a key, update, carry out the effects.
  SessionSummary Run();

  long Today() const { return model_->today; }
  const Model& State() const { return *model_; }
  // Speech for the questions and answers (not owned; outlives the session).
  void SetSpeech(SpeechHook* speech) { speech_ = speech; }

 protected:
  // Another way of asking (typed recall, hints) has its own update and view
  // of the question and answer; the rest is the study session's.
  virtual Effects UpdateOn(const std::string& key, const std::tm& now) {
    return Update(*model_, key, now);
  }
  virtual void DrawOn(console::Console& s) const { Draw(*model_, s); }
  // Whether speech takes this key before the update (it does on the
  // question and answer screens).
  virtual bool SpeechHears() const {
    return model_->phase == Phase::Question || model_->phase == Phase::Answer;
  }
  // Speech's notice for the question coming up.
  virtual void TakeSpeechNotice();
  // Speech took a key: the screen is drawn again.
  virtual void SpeechTookKey() {}
  // The effects the first screen opens with.
  virtual Effects Opening();
  // What an effect's report brought (a question again after an undo).
  virtual Effects Settle(Effects fx) { return fx; }
  // Asks exactly these cards, in this order, instead of the day's plan (a
  // passage learnt in order).
  void AskInOrder(const std::vector<StudyCard>& cards, const std::tm& now);

  console::Console& con_;
  SessionOptions options_;
  Model own_;
  Model* model_ = &own_;  // another way of asking keeps it inside its own model
  SpeechHook* speech_ = nullptr;

 private:
  Effects CarryOut(Effects fx);
};

// One of the three rows (19-21) of the prompt box, 53 columns from column 15.
void PromptLine(console::Screen& s, int row, const std::string& text);
// A PAK name or a reason in the program's characters.
std::string Utf8ToProgram(std::string_view utf8);

// "1 DAY", "12 DAYS", "4 MONTHS", "1.5 YEARS".
std::string IntervalText(int days);
// "2026-12-25"
std::string DayText(long day);

}  // namespace kestrane::study
