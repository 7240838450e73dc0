/*
 * Runs a study session as a loop over one Model: the screen is drawn from it, a key updates it,
 * and the update returns Effects that the driver carries out on the log, the keyboard and speech.
 * Grading changes the schedule, queue and counts in memory first; Session::CarryOut then appends
 * the line and reports back through Recorded or Refused, before the next screen is drawn. Undo
 * rests on a stack of Steps that GradeFront pushes before it changes anything, and TookBack or
 * Refused restores the newest one. The question on screen lives in m.shown, apart from the queue,
 * so it can still be drawn after its card has been popped.
 */
#include "study/session.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "base/rounding.hpp"
#include "console/card_box.hpp"
#include "console/keys.hpp"
#include "console/window.hpp"
#include "pak/record.hpp"
#include "study/keys.hpp"
#include "study/snapshot.hpp"

namespace kestrane::study {

using console::DrawWindow;
using console::MakeAttribute;
namespace key = console::key;
namespace card_box = console::card_box;

namespace {

// The schedule of the cards' PAKs alone (the count of new cards a day is
// still the whole log's).
Schedule LoadFor(const SessionOptions& o, const std::vector<StudyCard>& cards) {
  // Skipping repeats of the previous name keeps this list short when cards come grouped by PAK;
  // the sort and unique below catch names that return later.
  std::vector<std::string> paks;
  for (const auto& c : cards)
    if (paks.empty() || paks.back() != c.pak) paks.push_back(c.pak);
  std::sort(paks.begin(), paks.end());
  paks.erase(std::unique(paks.begin(), paks.end()), paks.end());
  LoadOptions load;
  // LoadOptions holds a pointer to this local list, so the list has to live until LoadSchedule
  // returns.
  load.paks = &paks;
  return LoadSchedule(o.logPath, o.parameters, nullptr, load);
}

// A card is new while the schedule holds no state for it, so this must be asked before
// Schedule::Apply records a grade.
bool IsNew(const Model& m, const StudyCard& c) {
  return m.schedule.Find(c.pak, c.reference, c.way) == nullptr;
}

std::string WhenLabel(const Model& m, const Queued& q) {
  // Tested first because a missed card already has a state from its grade, and its due day would
  // give another label.
  if (q.again) return "MISSED: ASKED AGAIN";
  const StudyCard& c = q.card;
  const CardState* s = m.schedule.Find(c.pak, c.reference, c.way);
  if (!s) return "NEW CARD";
  // With dueDay 100 and today 103 this is 3, "DUE 3 DAYS AGO"; 1 gives "DUE 1 DAY AGO", and zero
  // or less gives "DUE TODAY".
  long late = m.today - s->dueDay;
  return late <= 0 ? "DUE TODAY"
                   : "DUE " + std::to_string(late) + (late == 1 ? " DAY AGO" : " DAYS AGO");
}

// Recomputes the whole time from the start instead of adding to it, so repeated calls do no harm.
// A system clock set back during the session gives 0, not a negative time.
void Clock(Model& m, const std::tm& now) {
  m.summary.seconds = std::max(0L, SecondsOf(now) - m.started);
}

}  // namespace

std::string Utf8ToProgram(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    auto step = console::DecodeUtf8(utf8);
    auto byte = step.cp ? console::UnicodeToCp437(*step.cp) : std::nullopt;
    out += byte ? static_cast<char>(*byte) : '?';
    // Dropping at least one byte keeps the loop moving when the decoder consumes nothing. A
    // sequence that can't be decoded, or has no CP437 character, becomes one question mark per
    // step.
    utf8.remove_prefix(std::max<std::size_t>(step.consumed, 1));
  }
  return out;
}

// Counting the day in makes differences hold across midnight: 23:59:50 to 00:00:10 the next day is
// 20 seconds.
long SecondsOf(const std::tm& t) {
  return DayNumber(t) * 86400L + t.tm_hour * 3600L + t.tm_min * 60L + t.tm_sec;
}

// Months start at 60 days, so the rounded count is at least 2 and needs no singular: 60 / 30.4 =
// 1.97 gives "2 MONTHS", 364 gives "12 MONTHS". From 365 days on it is years with one decimal,
// "1.0 YEARS" first.
std::string IntervalText(int days) {
  char buf[32];
  if (days < 60)
    std::snprintf(buf, sizeof buf, "%d %s", days, days == 1 ? "DAY" : "DAYS");
  else if (days < 365)
    std::snprintf(buf, sizeof buf, "%d MONTHS",
                  static_cast<int>(console::RoundToLong(days / 30.4)));
  else
    std::snprintf(buf, sizeof buf, "%.1f YEARS", days / 365.25);
  return buf;
}

std::string DayText(long day) {
  std::tm t = DateOfDay(day);
  char buf[48];
  // std::tm counts years from 1900 and months from 0, hence the two additions.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

// --- The model and its update ---

Model StartModel(std::vector<StudyCard> cards, Schedule schedule, const SessionOptions& options,
                 const std::tm& now) {
  Model m;
  m.cards = std::move(cards);
  m.schedule = std::move(schedule);
  m.cram = options.cram;
  m.today = DayNumber(now);
  m.started = SecondsOf(now);
  // PlanDay reads the cards and the schedule from the model, so both must have been moved in
  // before this.
  DayPlan plan = PlanDay(m.cards, m.schedule, m.today, options.newLimit);
  for (auto& c : plan.due) m.queue.push_back({c, false});
  for (auto& c : plan.fresh) m.queue.push_back({c, false});
  if (options.cram) {
    // Every card, the day's first, then the rest as the PAKs hold them.
    for (const auto& c : m.cards) {
      // The search covers the queue as it grows, so a card listed twice is also queued once. PAK,
      // reference and way together identify a card; the same verse asked the other way is a
      // different one.
      bool queued = std::any_of(m.queue.begin(), m.queue.end(), [&](const Queued& q) {
        return q.card.pak == c.pak && q.card.reference == c.reference && q.card.way == c.way;
      });
      if (!queued) m.queue.push_back({c, false});
    }
  }
  m.summary.nextDue = plan.nextDue;
  m.summary.cram = options.cram;
  // The returned effects are dropped here; Session::Opening makes those of the first screen. With
  // an empty queue and nothing to undo, this goes straight to the summary.
  NextQuestion(m, now);
  return m;
}

Effects NextQuestion(Model& m, const std::tm& now) {
  Effects fx;
  fx.flush = true;
  if (m.queue.empty()) {
    if (!m.CanUndo()) return Finish(m, now);
    // m.shown is left alone, so the card just graded can still be drawn under the box although the
    // queue is empty.
    m.phase = Phase::LastCard;
    return fx;
  }
  m.phase = Phase::Question;
  // GradeFront measures the seconds of the review line from here, so they include the time spent
  // on the answer screen.
  m.asked = SecondsOf(now);
  // The card is copied and stays at the front of the queue until it is graded. The exchange
  // empties m.notice, so a notice appears with one question, and the preview starts blank until
  // ShowAnswer fills it.
  m.shown = {
      m.queue.front(), WhenLabel(m, m.queue.front()), std::exchange(m.notice, {}), m.CanUndo(), {}};
  fx.sayQuestion = true;
  return fx;
}

// Needs a card at the front of the queue. The preview uses the day of `now`, not m.today, as
// GradeFront does when it applies the grade, so a session running past midnight counts from the
// new day.
Effects ShowAnswer(Model& m, const std::tm& now) {
  const StudyCard& c = m.queue.front().card;
  m.shown.preview = m.schedule.Preview(c.pak, c.reference, c.way, DayNumber(now));
  m.phase = Phase::Answer;
  Effects fx;
  fx.flush = true;
  fx.sayAnswer = true;
  return fx;
}

Effects Finish(Model& m, const std::tm& now) {
  Clock(m, now);
  // The next due day as the schedule now stands: today while cards are left.
  DayPlan after = PlanDay(m.cards, m.schedule, m.today, 0);
  m.summary.nextDue = after.due.empty() ? after.nextDue : std::optional<long>(m.today);
  // Must be saved before the phase changes, since DrawPhase draws this screen under the summary
  // box. Finish must not be called while the phase is already Summary: beneath would then be
  // Summary too, and DrawPhase would call itself without end.
  m.beneath = m.phase;
  if (m.summary.reviewed == 0 && m.queue.empty() && m.phase == Phase::Question)
    m.beneath = Phase::Over;  // nothing was ever asked: the box on a blank screen
  m.phase = Phase::Summary;
  Effects fx;
  fx.flush = true;
  return fx;
}

Effects GradeFront(Model& m, fsrs::Grade g, const std::tm& now, std::string appendAlso,
                   bool againAtEnd) {
  // A copy, because the queue's own front is popped below while `c` is still in use.
  const Queued front = m.queue.front();
  const StudyCard& c = front.card;
  Effects fx;
  // Saved before any change, so that restoring it undoes the counts, the schedule and the cards
  // queued again all together. The last member stays empty until Recorded fills it in.
  m.undo.push_back({m.schedule, m.queue, m.summary, std::nullopt});
  // Cramming produces no line for the log, and `appendAlso` is dropped with it, but the grade
  // still changes the schedule in memory below.
  if (!m.cram) {
    ReviewLine line;
    line.when = now;
    line.pak = c.pak;
    line.reference = c.reference;
    line.way = c.way;
    line.grade = g;
    line.seconds = std::max(0L, SecondsOf(now) - m.asked);
    fx.append = line;
    fx.appendAlso = std::move(appendAlso);
  }
  // Queued before the missed card is put back: grading A as Again with only B behind it gives B,
  // A, A.
  if (againAtEnd) m.queue.push_back({c, true});
  // Asked before Apply, after which the card has a state and would no longer count as new.
  bool wasNew = IsNew(m, c);
  m.schedule.Apply(c.pak, c.reference, c.way, DayNumber(now), g);
  ++m.summary.reviewed;
  if (wasNew) ++m.summary.fresh;
  m.queue.pop_front();
  if (g == fsrs::Grade::Again) {
    ++m.summary.missed;
    // Counted after the pop: a missed A goes into B C D E as B C D A E. With fewer than three
    // cards left it goes to the end, and with none it is asked again at once.
    auto at = m.queue.begin() + static_cast<long>(std::min<std::size_t>(3, m.queue.size()));
    m.queue.insert(at, {c, true});
  }
  Clock(m, now);
  Effects next = NextQuestion(m, now);
  // NextQuestion returns fresh effects for the new screen, so the line to append has to be carried
  // over into them.
  next.append = std::move(fx.append);
  next.appendAlso = std::move(fx.appendAlso);
  return next;
}

// Keeps what AppendGrade returned with the newest step, because TakeBackGrade needs it to remove
// that grade from the log.
void Recorded(Model& m, std::optional<history::Written> written) {
  if (!m.undo.empty()) m.undo.back().appended = std::move(written);
}

Effects Refused(Model& m, const std::string& failure, const std::tm& now) {
  // The grade never happened: everything as it was before it.
  Step step = std::move(m.undo.back());
  m.undo.pop_back();
  m.schedule = std::move(step.schedule);
  m.queue = std::move(step.queue);
  m.summary = std::move(step.summary);
  // Set after the old summary is moved back, which would otherwise overwrite the failure.
  m.summary.writeFailed = true;
  m.summary.failure = failure;
  m.phase = Phase::Answer;  // the box stands on the answer it refused
  return Finish(m, now);
}

// Changes nothing in the model yet: the log must give the grade up first, and TookBack then
// restores the step.
Effects AskUndo(Model& m) {
  if (!m.CanUndo()) return {};
  Effects fx;
  fx.takeBack = true;
  return fx;
}

Effects TookBack(Model& m, bool taken, const std::tm& now) {
  if (!taken) {
    m.notice = "THE LOG HAS CHANGED SINCE: THAT GRADE STAYS";
    m.undo.clear();  // nothing before it can be taken back either
    // From the last card the session ends; else the question comes again.
    if (m.phase == Phase::LastCard) return Finish(m, now);
    return NextQuestion(m, now);
  }
  // A reference into the stack, so the step may be popped only after its parts have been moved
  // out.
  Step& step = m.undo.back();
  m.schedule = std::move(step.schedule);
  m.queue = std::move(step.queue);
  // The time spent is kept across the undo; the saved summary holds an earlier value.
  long seconds = m.summary.seconds;
  m.summary = std::move(step.summary);
  m.summary.seconds = seconds;
  m.undo.pop_back();
  // Set before NextQuestion, which moves it into m.shown for the question that comes back.
  m.notice = "THE LAST GRADE WAS TAKEN BACK";
  return NextQuestion(m, now);
}

Effects Update(Model& m, const std::string& key, const std::tm& now) {
  switch (m.phase) {
    case Phase::Question:
      if (IsEndKey(key)) return Finish(m, now);
      // With nothing to take back, the undo key falls through and shows the answer like any other
      // key.
      if (IsUndoKey(key) && m.CanUndo()) return AskUndo(m);
      return ShowAnswer(m, now);
    case Phase::Answer:
      // The keys do not follow the scheduler's order of grades: 1 is Good and 2 is Again.
      if (key == "1") return GradeFront(m, fsrs::Grade::Good, now);
      if (key == "2") return GradeFront(m, fsrs::Grade::Again, now);
      if (key == "3") return GradeFront(m, fsrs::Grade::Hard, now);
      if (key == "4") return GradeFront(m, fsrs::Grade::Easy, now);
      if (IsEndKey(key)) return Finish(m, now);
      if (IsUndoKey(key) && m.CanUndo()) return AskUndo(m);
      // Other keys are ignored here, so a slip can't grade a card; empty effects leave the screen
      // as it is and drop no typed keys.
      return {};
    case Phase::LastCard:
      // Needs no CanUndo test, since NextQuestion enters this phase only when there is a step to
      // undo.
      if (IsUndoKey(key)) return AskUndo(m);
      return Finish(m, now);
    case Phase::Summary:
      m.phase = Phase::Over;
      return {};
    case Phase::Over:
      break;
  }
  return {};
}

// --- The view ---

void PromptLine(console::Screen& s, int row, const std::string& text) {
  s.PutAt(row, 15, {0, 3}, pak::Fit(text, 53));
}

// The second line: the grades given so far and the cards still asked.
void DrawCounts(const Model& m, console::Screen& s) {
  s.SetColors(1, 7);
  s.MoveCursor(2, 1);
  std::string status = " DONE = " + std::to_string(m.summary.reviewed) +
                       "    NEW = " + std::to_string(m.summary.fresh) +
                       "    MISSED = " + std::to_string(m.summary.missed);
  s.PutText(pak::Fit(status, 60));
  s.PutText(pak::Fit("CARDS LEFT = " + std::to_string(m.queue.size()), 20));
}

// The screen's frame and status lines for the card shown, with its notice.
void DrawFrame(const Model& m, console::Console& s) {
  // Taken from m.shown and not from the queue, which is empty once the last card is graded.
  const StudyCard& card = m.shown.front.card;
  s.PutAt(1, 1, {4, 4}, std::string(80, ' '));
  s.PutAt(1, 3, {7, 0}, m.cram ? " STUDY (CRAM: NOTHING RECORDED) " : " STUDY ");
  s.PutAt(1, 38, {7, 0}, " " + Utf8ToProgram(card.pak) + " ");
  DrawCounts(m, s);
  DrawWindow(s, 3, 1, 23, 80, MakeAttribute(15, 1), 1, 0);
  if (!m.shown.notice.empty()) s.PutAt(16, 4, {14, 1}, m.shown.notice);
  s.PutAt(4, 4, {14, 1},
          card.way == Way::ReferenceToVerse ? "REFERENCE to VERSE" : "VERSE to REFERENCE");
  // Aligns the label to end in column 77: "DUE TODAY" has 9 characters and starts at 69.
  s.MoveCursor(4, static_cast<int>(78 - m.shown.when.size()));
  s.PutText(m.shown.when);
  DrawWindow(s, 6, 4, 9, 74, MakeAttribute(0, 7), 1, 2);
  DrawWindow(s, 18, 13, 5, 56, MakeAttribute(0, 3), 1, 2);
}

void DrawLastCardBox(console::Console& s) {
  // The same position and size as the prompt box in DrawFrame, so it covers the prompts of the
  // answer beneath.
  DrawWindow(s, 18, 13, 5, 56, MakeAttribute(15, 4), 1, 2);
  s.PutAt(19, 15, {15, 4}, pak::Fit("     That was the last card for today.", 53));
  s.PutAt(21, 15, {15, 4}, pak::Fit("     U - UNDO THE LAST GRADE    ANY OTHER KEY - END", 53));
  s.SetColors(14, 0);
}

void DrawSummaryBox(const Model& m, console::Console& s) {
  const SessionSummary& sum = m.summary;
  DrawWindow(s, 7, 15, 12, 52, MakeAttribute(15, 4), 1, 2);
  s.SetColors(15, 4);
  auto line = [&](int row, const std::string& text) {
    s.MoveCursor(row, 18);
    s.PutText(pak::Fit(text, 46));
  };
  // Ending at the first question leaves cards in the queue, so that reads as ended and not as
  // nothing to study.
  line(8, sum.writeFailed                        ? "     S T U D Y   S T O P P E D"
          : sum.reviewed == 0 && m.queue.empty() ? "     N O T H I N G   T O   S T U D Y"
                                                 : "     S T U D Y   E N D E D");
  line(10, "Reviewed ......... " + std::to_string(sum.reviewed));
  line(11, "New .............. " + std::to_string(sum.fresh));
  line(12, "Missed ........... " + std::to_string(sum.missed));
  std::string nextText = "-";
  if (const auto& next = sum.nextDue) {
    nextText = DayText(*next);
    if (*next <= m.today)
      nextText += " (today)";
    else if (*next == m.today + 1)
      nextText += " (tomorrow)";
  }
  // Left out when cramming, because the schedule in memory then includes grades that were never
  // recorded.
  if (!m.cram) line(13, "Next due ......... " + nextText);
  line(14, "Time spent ....... " + std::to_string(sum.seconds / 60) + " MIN " +
               std::to_string(sum.seconds % 60) + " S");
  if (sum.writeFailed)
    line(15, Utf8ToProgram("REVIEW.DAT: " + sum.failure));
  else if (m.cram)
    line(15, "Cram: nothing was recorded.");
  line(17, "            Press any key to end");
  s.SetColors(14, 0);
}

namespace {

void DrawQuestion(const Model& m, console::Console& s) {
  const StudyCard& card = m.shown.front.card;
  DrawFrame(m, s);
  if (card.way == Way::ReferenceToVerse)
    card_box::DrawReference(s, card.card.reference);
  else
    card_box::DrawLines(s, card.card.lines);
  PromptLine(s, 19, "        SAY VERSE AND REFERENCE OUTLOUD, THEN");
  PromptLine(s, 20, m.speech ? "  " + m.speechKeys : "");
  PromptLine(s, 21,
             m.shown.canUndo ? "  ANY KEY SHOWS THE ANSWER   U - UNDO   ESC - END"
                             : "  ANY KEY SHOWS THE ANSWER              ESC - END");
}

void DrawAnswer(const Model& m, console::Console& s) {
  const StudyCard& card = m.shown.front.card;
  // Draws the question screen first, then adds both sides of the card and writes new text over the
  // three prompt rows.
  DrawQuestion(m, s);
  auto days = [&](int g) {
    // The preview is indexed by grade, from 1 for Again to 4 for Easy, so the row for key 1 (Good)
    // asks for days(3), which is element 2.
    return IntervalText(m.shown.preview[static_cast<std::size_t>(g - 1)].interval);
  };
  card_box::DrawReference(s, card.card.reference);
  card_box::DrawLines(s, card.card.lines);
  PromptLine(s, 19, " 1 - KNEW IT ......(good)...... NEXT IN " + days(3));
  PromptLine(s, 20, " 2 - MISSED IT ....(again)..... NEXT IN " + days(1));
  PromptLine(
      s, 21,
      " 3 - HARD " + days(2) + "   4 - EASY " + days(4) + (m.shown.canUndo ? "   U - UNDO" : ""));
}

}  // namespace

void DrawPhase(const Model& m, Phase phase, console::Console& s, const CardView& question,
               const CardView& answer) {
  switch (phase) {
    case Phase::Question:
      question(s);
      break;
    case Phase::Answer:
      answer(s);
      break;
    case Phase::LastCard:
      answer(s);         // the last card graded, under the box
      DrawCounts(m, s);  // that grade counted
      DrawLastCardBox(s);
      break;
    case Phase::Summary:
      // Goes one level deep, as beneath holds a question, answer or last-card screen, or Over,
      // which draws nothing.
      DrawPhase(m, m.beneath, s, question, answer);
      DrawSummaryBox(m, s);
      break;
    case Phase::Over:
      break;
  }
}

void Draw(const Model& m, console::Console& s) {
  DrawPhase(
      m, m.phase, s, [&](console::Console& on) { DrawQuestion(m, on); },
      [&](console::Console& on) { DrawAnswer(m, on); });
}

// --- The driver ---

Session::Session(console::Console& con, std::vector<StudyCard> cards, SessionOptions options)
    : con_(con), options_(std::move(options)) {
  // Has to run before the cards are moved into the model, and reads options_ because the parameter
  // has already been moved from.
  Schedule schedule = LoadFor(options_, cards);
  own_ = StartModel(std::move(cards), std::move(schedule), options_, con_.Now());
}

void Session::AskInOrder(const std::vector<StudyCard>& cards, const std::tm& now) {
  model_->queue.clear();
  for (const auto& c : cards) model_->queue.push_back({c, false});
  // StartModel may have ended on the summary when nothing was due. Resetting the phase lets
  // Finish, if `cards` is empty, put its box on a blank screen instead of on the summary itself.
  model_->phase = Phase::Question;
  NextQuestion(*model_, now);
}

void Session::TakeSpeechNotice() {
  // A notice of the session's own, such as that of an undo, goes first; speech is then not asked
  // for its notice.
  if (model_->shown.notice.empty()) model_->shown.notice = speech_->TakeNotice();
}

Effects Session::CarryOut(Effects fx) {
  Model& m = *model_;
  const std::tm now = con_.Now();
  if (fx.append) {
    try {
      // Durable, or it throws; with the lines that belong to the grade.
      Recorded(m, history::AppendGrade(options_.logPath, *fx.append, fx.appendAlso));
    } catch (const console::Failure& f) {
      // Returns the effects of the summary in place of `fx`, which belonged to a next card that
      // will not be asked.
      return Refused(m, console::FailureText(f.number), now);
    }
  }
  if (fx.takeBack) {
    const std::optional<history::Written>& written = model_->undo.back().appended;
    bool taken = true;
    try {
      // A grade with no record of a write, as when cramming, is taken back in memory without
      // touching the log.
      taken = !written || history::TakeBackGrade(options_.logPath, *written);
    } catch (const console::Failure&) {
      taken = false;  // the log is gone or cannot be written: the grade stays
    }
    return TookBack(m, taken, now);
  }
  return fx;
}

Effects Session::Opening() {
  Effects fx;
  fx.flush = true;
  fx.sayQuestion = model_->phase == Phase::Question;
  return fx;
}

SessionSummary Session::Run() {
  // Set before the first draw, because the question's prompt depends on it.
  model_->speech = speech_ != nullptr;
  Effects fx = Opening();
  while (model_->phase != Phase::Over) {
    if (speech_) {
      // Done before drawing, so that speech's notice is on the screen together with its question.
      if (fx.sayQuestion) TakeSpeechNotice();
      model_->speechKeys = speech_->KeysLabel();
    }
    DrawOn(con_);
    if (speech_ && fx.sayAnswer && fx.sayFirst) speech_->Answered(model_->shown.front.card);
    if (fx.flush) con_.FlushKeyboard();  // a key typed before a screen never answers it
    std::optional<std::string> said;
    if (speech_ && fx.sayQuestion) said = speech_->Asked(model_->shown.front.card);
    if (speech_ && fx.sayAnswer && !fx.sayFirst) speech_->Answered(model_->shown.front.card);
    // A key returned by speech stands in for a typed one and takes the same path from here on.
    std::string k = said ? *said : con_.WaitForKey();
    if (speech_ && SpeechHears() && speech_->Key(k)) {
      SpeechTookKey();
      // Empty effects keep the question from being spoken again and the typed keys from being
      // dropped on the redraw.
      fx = {};  // speech's own key: the same screen, its label anew
      continue;
    }
    // The time is read after the key arrives, so the seconds include the wait. The log is written
    // inside CarryOut, before the loop draws again.
    fx = Settle(CarryOut(UpdateOn(k, con_.Now())));
  }
  return model_->summary;
}

}  // namespace kestrane::study
