// A study session on the console: the day's due cards, most overdue first,
// then new ones; each question, any key, the answer, then a grade. Every
// grade is appended to REVIEW.DAT and durable before the next card shows.
#pragma once

#include <array>
#include <deque>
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

// What the person did with one card.
struct Answer {
  enum Kind { Graded, Undo, End } kind = End;
  fsrs::Grade grade = fsrs::Grade::Good;
};

// A card in the session's queue; `again` when it comes back after a miss.
struct Queued {
  StudyCard card;
  bool again = false;
};

class Session {
 public:
  // `cards`: every card of the PAKs studied (CardsOfPak); the log at
  // options.logPath is replayed for their schedule.
  Session(console::Console& con, std::vector<StudyCard> cards, SessionOptions options);
  virtual ~Session() = default;

  // The whole session, to its summary box and a key after it.
  SessionSummary Run();

  // The queue, front first, and what each grade would give its first card.
  const std::deque<Queued>& Queue() const { return queue_; }
  std::array<fsrs::Outcome, 4> PreviewFront() const;
  const Schedule& CurrentSchedule() const { return schedule_; }
  long Today() const { return today_; }

  // Records a grade for the front card (appended to the log unless cramming)
  // and moves on; a missed card comes back three cards later. Throws
  // console::Failure when the log refuses the line (nothing changes then).
  void Grade(fsrs::Grade g, long seconds);
  // Takes the last grade back (its line leaves the log when no other session
  // has written after it); false when there is none or it cannot be taken.
  bool UndoLast();
  bool CanUndo() const { return !undo_.empty(); }
  // Speech for the questions and answers (not owned; outlives the session).
  void SetSpeech(SpeechHook* speech) { speech_ = speech; }

 protected:
  // One card asked: the question, a key, the answer and the grade keys.
  // Another way of asking (typed recall, hints) overrides this.
  virtual Answer Ask(const StudyCard& card, bool isNew, bool again);
  // The screen's frame and status lines for the front card.
  void DrawScreen(const StudyCard& card, bool isNew, bool again);
  void DrawCounts();
  void ShowSummary();
  // Asks exactly these cards, in this order, instead of the day's plan (a
  // passage learnt in order).
  void AskInOrder(const std::vector<StudyCard>& cards);
  // Lines to append with a grade, in its one write (so that undo takes
  // them back together): the words typing missed (study/missed_words.hpp).
  virtual std::string AfterGrade(const ReviewLine&) { return {}; }
  // Asks the front card once more at the end of the queue.
  void AskAgainAtEnd(const StudyCard& card) { queue_.push_back({card, true}); }

  console::Console& con_;
  SessionOptions options_;
  SessionSummary summary_;
  std::string notice_;  // shown once, on row 16 of the next screen
  SpeechHook* speech_ = nullptr;

 private:
  struct Step {
    Schedule schedule;
    std::deque<Queued> queue;
    SessionSummary summary;
    std::optional<history::Written> appended;
  };
  bool IsNew(const StudyCard& c) const;

  std::vector<StudyCard> cards_;
  Schedule schedule_;
  std::deque<Queued> queue_;
  std::vector<Step> undo_;
  long today_ = 0;
};

// The pieces of the study screen, for other ways of asking: the card box
// (reference at row 7, column 36; lines at rows 8-13 from column 6) and the
// three rows (19-21) of the prompt box, 53 columns from column 15.
void ShowReference(console::Console& con, const StudyCard& c);
void ShowLines(console::Console& con, const StudyCard& c);
void PromptLine(console::Console& con, int row, const std::string& text);

// "1 DAY", "12 DAYS", "4 MONTHS", "1.5 YEARS".
std::string IntervalText(int days);
// "2026-12-25"
std::string DayText(long day);

}  // namespace kestrane::study
