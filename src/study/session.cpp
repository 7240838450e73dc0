#include "study/session.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/cp437.hpp"
#include "console/failure.hpp"
#include "console/keys.hpp"
#include "console/rounding.hpp"
#include "console/window.hpp"
#include "pak/record.hpp"
#include "study/keys.hpp"
#include "study/snapshot.hpp"

namespace kestrane::study {

using console::DrawWindow;
using console::MakeAttribute;
namespace key = console::key;

namespace {

// The schedule of the cards' PAKs alone (the count of new cards a day is
// still the whole log's).
Schedule LoadFor(const SessionOptions& o, const std::vector<StudyCard>& cards) {
  std::vector<std::string> paks;
  for (const auto& c : cards)
    if (paks.empty() || paks.back() != c.pak) paks.push_back(c.pak);
  std::sort(paks.begin(), paks.end());
  paks.erase(std::unique(paks.begin(), paks.end()), paks.end());
  LoadOptions load;
  load.paks = &paks;
  return LoadSchedule(o.logPath, o.parameters, nullptr, load);
}

long SecondsOf(const std::tm& t) {
  return DayNumber(t) * 86400L + t.tm_hour * 3600L + t.tm_min * 60L + t.tm_sec;
}

std::string Utf8ToProgram(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    auto step = console::DecodeUtf8(utf8);
    auto byte = step.cp ? console::UnicodeToCp437(*step.cp) : std::nullopt;
    out += byte ? static_cast<char>(*byte) : '?';
    utf8.remove_prefix(std::max<std::size_t>(step.consumed, 1));
  }
  return out;
}

}  // namespace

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
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

Session::Session(console::Console& con, std::vector<StudyCard> cards, SessionOptions options)
    : con_(con),
      options_(std::move(options)),
      cards_(std::move(cards)),
      schedule_(LoadFor(options_, cards_)) {
  today_ = DayNumber(con_.Now());
  DayPlan plan = PlanDay(cards_, schedule_, today_, options_.newLimit);
  for (auto& c : plan.due) queue_.push_back({c, false});
  for (auto& c : plan.fresh) queue_.push_back({c, false});
  if (options_.cram) {
    // Every card, the day's first, then the rest as the PAKs hold them.
    for (const auto& c : cards_) {
      bool queued = std::any_of(queue_.begin(), queue_.end(), [&](const Queued& q) {
        return q.card.pak == c.pak && q.card.reference == c.reference && q.card.way == c.way;
      });
      if (!queued) queue_.push_back({c, false});
    }
  }
  summary_.nextDue = plan.nextDue;
  summary_.cram = options_.cram;
}

void Session::AskInOrder(const std::vector<StudyCard>& cards) {
  queue_.clear();
  for (const auto& c : cards) queue_.push_back({c, false});
}

bool Session::IsNew(const StudyCard& c) const {
  return schedule_.Find(c.pak, c.reference, c.way) == nullptr;
}

std::array<fsrs::Outcome, 4> Session::PreviewFront() const {
  const auto& c = queue_.front().card;
  return schedule_.Preview(c.pak, c.reference, c.way, DayNumber(con_.Now()));
}

void Session::Grade(fsrs::Grade g, long seconds) {
  Queued front = queue_.front();
  const StudyCard& c = front.card;
  std::tm now = con_.Now();
  Step step{schedule_, queue_, summary_, std::nullopt};
  if (!options_.cram) {
    ReviewLine line;
    line.when = now;
    line.pak = c.pak;
    line.reference = c.reference;
    line.way = c.way;
    line.grade = g;
    line.seconds = seconds;
    // Durable, or it throws; with the lines that belong to the grade.
    step.appended = history::AppendGrade(options_.logPath, line, AfterGrade(line));
  }
  bool wasNew = IsNew(c);
  schedule_.Apply(c.pak, c.reference, c.way, DayNumber(now), g);
  ++summary_.reviewed;
  if (wasNew) ++summary_.fresh;
  queue_.pop_front();
  if (g == fsrs::Grade::Again) {
    ++summary_.missed;
    auto at = queue_.begin() + static_cast<long>(std::min<std::size_t>(3, queue_.size()));
    queue_.insert(at, {c, true});
  }
  undo_.push_back(std::move(step));
}

bool Session::UndoLast() {
  if (undo_.empty()) return false;
  Step& step = undo_.back();
  bool taken = true;
  try {
    taken = !step.appended || history::TakeBackGrade(options_.logPath, *step.appended);
  } catch (const console::Failure&) {
    taken = false;  // the log is gone or cannot be written: the grade stays
  }
  if (!taken) {
    notice_ = "THE LOG HAS CHANGED SINCE: THAT GRADE STAYS";
    undo_.clear();  // nothing before it can be taken back either
    return false;
  }
  schedule_ = std::move(step.schedule);
  queue_ = std::move(step.queue);
  long seconds = summary_.seconds;
  summary_ = std::move(step.summary);
  summary_.seconds = seconds;
  undo_.pop_back();
  notice_ = "THE LAST GRADE WAS TAKEN BACK";
  return true;
}

// The second line: the grades given so far and the cards still asked.
void Session::DrawCounts() {
  auto& con = con_;
  con.SetColors(1, 7);
  con.MoveCursor(2, 1);
  std::string status = " DONE = " + std::to_string(summary_.reviewed) +
                       "    NEW = " + std::to_string(summary_.fresh) +
                       "    MISSED = " + std::to_string(summary_.missed);
  con.PutText(pak::Fit(status, 60));
  con.PutText(pak::Fit("CARDS LEFT = " + std::to_string(queue_.size()), 20));
}

void Session::DrawScreen(const StudyCard& card, bool isNew, bool again) {
  auto& con = con_;
  con.SetColors(4, 4);
  con.MoveCursor(1, 1);
  con.PutText(std::string(80, ' '));
  con.SetColors(7, 0);
  con.MoveCursor(1, 3);
  con.PutText(options_.cram ? " STUDY (CRAM: NOTHING RECORDED) " : " STUDY ");
  con.MoveCursor(1, 38);
  con.PutText(" " + Utf8ToProgram(card.pak) + " ");
  DrawCounts();
  DrawWindow(con, 3, 1, 23, 80, MakeAttribute(15, 1), 1, 0);
  if (!notice_.empty()) {
    con.SetColors(14, 1);
    con.MoveCursor(16, 4);
    con.PutText(notice_);
    notice_.clear();
  }
  con.SetColors(14, 1);
  con.MoveCursor(4, 4);
  con.PutText(card.way == Way::ReferenceToVerse ? "REFERENCE to VERSE" : "VERSE to REFERENCE");
  std::string when;
  if (again)
    when = "MISSED: ASKED AGAIN";
  else if (isNew)
    when = "NEW CARD";
  else if (const CardState* s = schedule_.Find(card.pak, card.reference, card.way)) {
    long late = today_ - s->dueDay;
    when = late <= 0 ? "DUE TODAY"
                     : "DUE " + std::to_string(late) + (late == 1 ? " DAY AGO" : " DAYS AGO");
  }
  con.MoveCursor(4, static_cast<int>(78 - when.size()));
  con.PutText(when);
  DrawWindow(con, 6, 4, 9, 74, MakeAttribute(0, 7), 1, 2);
  DrawWindow(con, 18, 13, 5, 56, MakeAttribute(0, 3), 1, 2);
}

void PromptLine(console::Console& con, int row, const std::string& text) {
  con.SetColors(0, 3);
  con.MoveCursor(row, 15);
  con.PutText(pak::Fit(text, 53));
}

void ShowReference(console::Console& con, const StudyCard& c) {
  con.SetColors(0, 7);
  con.MoveCursor(7, 36);
  con.PutText(c.card.reference);
}

void ShowLines(console::Console& con, const StudyCard& c) {
  con.SetColors(0, 7);
  for (int k = 1; k <= pak::LineCount; ++k) {
    con.MoveCursor(7 + k, 6);
    con.PutText(c.card.lines[static_cast<std::size_t>(k - 1)]);
  }
}

Answer Session::Ask(const StudyCard& card, bool isNew, bool again) {
  auto& con = con_;
  if (speech_ && notice_.empty()) notice_ = speech_->TakeNotice();
  DrawScreen(card, isNew, again);
  if (card.way == Way::ReferenceToVerse)
    ShowReference(con, card);
  else
    ShowLines(con, card);
  PromptLine(con, 19, "        SAY VERSE AND REFERENCE OUTLOUD, THEN");
  PromptLine(con, 20, speech_ ? "  " + speech_->KeysLabel() : "");
  PromptLine(con, 21,
             CanUndo() ? "  ANY KEY SHOWS THE ANSWER   U - UNDO   ESC - END"
                       : "  ANY KEY SHOWS THE ANSWER              ESC - END");
  con.FlushKeyboard();  // a key typed before the question never answers it
  // Speech: the question said (or, echoed, the verse and a pause to recite).
  std::optional<std::string> said = speech_ ? speech_->Asked(card) : std::nullopt;
  std::string k = said ? *said : con.WaitForKey();
  while (speech_ && speech_->Key(k)) {
    PromptLine(con, 20, "  " + speech_->KeysLabel());
    k = con.WaitForKey();
  }
  if (IsEndKey(k)) return {Answer::End};
  if (IsUndoKey(k) && CanUndo()) return {Answer::Undo};

  auto preview = PreviewFront();
  auto days = [&](int g) {
    return IntervalText(preview[static_cast<std::size_t>(g - 1)].interval);
  };
  ShowReference(con, card);
  ShowLines(con, card);
  PromptLine(con, 19, " 1 - KNEW IT ......(good)...... NEXT IN " + days(3));
  PromptLine(con, 20, " 2 - MISSED IT ....(again)..... NEXT IN " + days(1));
  PromptLine(con, 21,
             " 3 - HARD " + days(2) + "   4 - EASY " + days(4) + (CanUndo() ? "   U - UNDO" : ""));
  con.FlushKeyboard();
  if (speech_) speech_->Answered(card);
  for (;;) {
    k = con.WaitForKey();
    if (speech_ && speech_->Key(k)) continue;
    if (k == "1") return {Answer::Graded, fsrs::Grade::Good};
    if (k == "2") return {Answer::Graded, fsrs::Grade::Again};
    if (k == "3") return {Answer::Graded, fsrs::Grade::Hard};
    if (k == "4") return {Answer::Graded, fsrs::Grade::Easy};
    if (IsEndKey(k)) return {Answer::End};
    if (IsUndoKey(k) && CanUndo()) return {Answer::Undo};
  }
}

void Session::ShowSummary() {
  auto& con = con_;
  // The next due day as the schedule now stands: today while cards are left.
  DayPlan after = PlanDay(cards_, schedule_, today_, 0);
  std::optional<long> next = after.due.empty() ? after.nextDue : std::optional<long>(today_);
  summary_.nextDue = next;

  DrawWindow(con, 7, 15, 12, 52, MakeAttribute(15, 4), 1, 2);
  con.SetColors(15, 4);
  auto line = [&](int row, const std::string& text) {
    con.MoveCursor(row, 18);
    con.PutText(pak::Fit(text, 46));
  };
  line(8, summary_.writeFailed                       ? "     S T U D Y   S T O P P E D"
          : summary_.reviewed == 0 && queue_.empty() ? "     N O T H I N G   T O   S T U D Y"
                                                     : "     S T U D Y   E N D E D");
  line(10, "Reviewed ......... " + std::to_string(summary_.reviewed));
  line(11, "New .............. " + std::to_string(summary_.fresh));
  line(12, "Missed ........... " + std::to_string(summary_.missed));
  std::string nextText = "-";
  if (next) {
    nextText = DayText(*next);
    if (*next <= today_)
      nextText += " (today)";
    else if (*next == today_ + 1)
      nextText += " (tomorrow)";
  }
  if (!options_.cram) line(13, "Next due ......... " + nextText);
  line(14, "Time spent ....... " + std::to_string(summary_.seconds / 60) + " MIN " +
               std::to_string(summary_.seconds % 60) + " S");
  if (summary_.writeFailed)
    line(15, Utf8ToProgram("REVIEW.DAT: " + summary_.failure));
  else if (options_.cram)
    line(15, "Cram: nothing was recorded.");
  line(17, "            Press any key to end");
  con.SetColors(14, 0);
  con.FlushKeyboard();
  con.WaitForKey();
}

SessionSummary Session::Run() {
  const long started = SecondsOf(con_.Now());
  auto clock = [&] { summary_.seconds = std::max(0L, SecondsOf(con_.Now()) - started); };
  for (;;) {
    if (queue_.empty()) {
      if (!CanUndo()) break;
      // The last card is graded: it can still be taken back.
      auto& con = con_;
      DrawCounts();  // that grade counted
      DrawWindow(con, 18, 13, 5, 56, MakeAttribute(15, 4), 1, 2);
      con.SetColors(15, 4);
      con.MoveCursor(19, 15);
      con.PutText(pak::Fit("     That was the last card for today.", 53));
      con.MoveCursor(21, 15);
      con.PutText(pak::Fit("     U - UNDO THE LAST GRADE    ANY OTHER KEY - END", 53));
      con.SetColors(14, 0);
      con.FlushKeyboard();
      std::string k = con.WaitForKey();
      if (IsUndoKey(k) && UndoLast()) continue;
      break;
    }
    const Queued front = queue_.front();
    const long asked = SecondsOf(con_.Now());
    Answer a = Ask(front.card, IsNew(front.card), front.again);
    if (a.kind == Answer::End) break;
    if (a.kind == Answer::Undo) {
      UndoLast();
      continue;
    }
    try {
      Grade(a.grade, std::max(0L, SecondsOf(con_.Now()) - asked));
    } catch (const console::Failure& f) {
      summary_.writeFailed = true;
      summary_.failure = console::FailureText(f.number);
      break;
    }
    clock();
  }
  clock();
  ShowSummary();
  return summary_;
}

}  // namespace kestrane::study
