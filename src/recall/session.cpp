#include "recall/session.hpp"

#include <algorithm>
#include <utility>

#include "console/cp437.hpp"
#include "console/keys.hpp"
#include "console/window.hpp"
#include "pak/record.hpp"
#include "recall/passage.hpp"
#include "study/keys.hpp"
#include "study/passage.hpp"

namespace kestrane::recall {

using study::Answer;
using study::StudyCard;
using study::Way;
namespace key = console::key;

namespace {

// The way of answering F2 switches to.
AnswerWay NextWay(AnswerWay w) {
  switch (w) {
    case AnswerWay::Said:
      return AnswerWay::FirstLetters;
    case AnswerWay::FirstLetters:
      return AnswerWay::WholeWords;
    case AnswerWay::WholeWords:
      return AnswerWay::Said;
  }
  return AnswerWay::Said;
}

const char* WayName(AnswerWay w) {
  switch (w) {
    case AnswerWay::Said:
      return "SAY IT";
    case AnswerWay::FirstLetters:
      return "FIRST LETTERS";
    case AnswerWay::WholeWords:
      return "WHOLE WORDS";
  }
  return "";
}

using study::IsEndKey;
using study::IsUndoKey;

void ShowReference(console::Console& con, const std::string& reference, int fg = 0, int bg = 7) {
  con.SetColors(fg, bg);
  con.MoveCursor(7, 36);
  con.PutText(reference);
}

// Colours of a word by what typing made of it, on the card's grey.
void WordColours(console::Console& con, Mark m) {
  switch (m) {
    case Mark::Hidden:
    case Mark::Right:
      con.SetColors(0, 7);
      break;
    case Mark::Missed:
      con.SetColors(15, 4);
      break;  // white on red, as the notices
    case Mark::Hinted:
      con.SetColors(1, 3);
      break;
  }
}

// The verse lines: `base` as they stand (whole or hinted), then each word
// typing has reached in its colour and the word asked next picked out.
void ShowVerse(console::Console& con, const std::array<std::string, pak::LineCount>& base,
               const TypedRecall* typed) {
  con.SetColors(0, 7);
  for (int k = 0; k < pak::LineCount; ++k) {
    con.MoveCursor(8 + k, 6);
    con.PutText(base[static_cast<std::size_t>(k)]);
  }
  if (!typed) return;
  const auto& words = typed->words();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    con.MoveCursor(8 + w.line, 6 + w.column);
    if (typed->mark(i) != Mark::Hidden) {
      WordColours(con, typed->mark(i));
      con.PutText(w.text);
    } else if (i == typed->next() && typed->phase() == TypedRecall::Phase::Words) {
      con.SetColors(14, 1);
      std::string shown = base[static_cast<std::size_t>(w.line)].substr(
          static_cast<std::size_t>(w.column), static_cast<std::size_t>(w.length));
      // A whole word shows what has been typed of it so far.
      const std::string& pending = typed->pending();
      if (!pending.empty())
        shown = pending.size() >= shown.size() ? pending
                                               : std::string(pending).append(shown, pending.size());
      con.PutText(shown);
    }
  }
}

}  // namespace

std::string TakeRecallArgs(std::vector<std::string>& args, RecallOptions& out) {
  std::vector<std::string> rest;
  bool typed = false, hinted = false;  // they are alternatives
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (a == "--type" || a == "--type=letters") {
      out.way = AnswerWay::FirstLetters;
      typed = true;
    } else if (a == "--type=words") {
      out.way = AnswerWay::WholeWords;
      typed = true;
    } else if (a.starts_with("--type=")) {
      return "--type is letters or words, not " + a.substr(7);
    } else if (a == "--hints") {
      out.way = AnswerWay::Said;
      hinted = true;
    } else if (a == "--in-order") {
      out.inOrder = true;
    } else {
      rest.push_back(a);
      continue;
    }
    out.wanted = true;
  }
  if (typed && hinted) return "--type and --hints are two ways of answering: give one";
  args = std::move(rest);
  return {};
}

RecallSession::RecallSession(console::Console& con, std::vector<StudyCard> cards,
                             study::SessionOptions options, RecallOptions recall)
    : Session(con, cards, std::move(options)), recall_(recall) {
  // A passage is learnt reference to verse, in the order of its records.
  for (auto& c : cards)
    if (c.way == Way::ReferenceToVerse) order_.push_back(std::move(c));
  if (recall_.inOrder) AskInOrder(order_);
  if (recall_.passage)
    AskInOrder(study::PlanPassageDay(order_, CurrentSchedule(), Today(), options_.newLimit,
                                     recall_.perDay));
  if (recall_.weak) {
    slips_ = study::ReadSlips(options_.logPath);
    AskInOrder(WeakCards(order_, slips_));
  }
}

std::string RecallSession::AfterGrade(const study::ReviewLine& line) {
  if (!typedVerse_ || line.way != Way::ReferenceToVerse) return {};
  typedVerse_ = false;
  if (recall_.weak) {
    // Asked again at the end until each weak word is typed right twice in a row.
    study::CardSlips& c = slips_[{line.pak, line.reference}];
    c.Add(missed_, study::DayNumber(line.when),
          line.when.tm_hour * 3600L + line.when.tm_min * 60L + line.when.tm_sec);
    if (c.Weak()) AskAgainAtEnd(Queue().front().card);
  }
  return study::FormatWordsLine({line.when, line.pak, line.reference, line.way, missed_});
}

int RecallSession::HintLevel(const StudyCard& card) const {
  if (recall_.weak) return NoHintLevel;  // only the weak words are asked, and hidden
  const study::CardState* s = CurrentSchedule().Find(card.pak, card.reference, card.way);
  if (!s) return HintLevelForInterval(std::nullopt);
  return HintLevelForInterval(static_cast<double>(s->dueDay - s->lastDay));
}

const StudyCard* RecallSession::Previous(const StudyCard& card) const {
  for (std::size_t i = 1; i < order_.size(); ++i)
    if (order_[i].pak == card.pak && order_[i].reference == card.reference)
      return order_[i - 1].pak == card.pak ? &order_[i - 1] : nullptr;
  return nullptr;
}

void RecallSession::DrawQuestion(const StudyCard& card, bool isNew, bool again) {
  const bool notice = !notice_.empty();  // DrawScreen shows it on row 16
  DrawScreen(card, isNew, again);
  if (recall_.passage) {
    auto before = study::ContextOf(order_, card, recall_.context);
    // Below a notice, the nearest verse alone.
    if (notice && !before.empty()) before.erase(before.begin(), before.end() - 1);
    DrawPassageContext(con_, before, notice ? 17 : 15);
    return;
  }
  if (!recall_.inOrder) return;
  // The cue: the card before this one, its reference and how its verse ends.
  con_.SetColors(11, 1);
  con_.MoveCursor(16, 6);
  const StudyCard* prev = Previous(card);
  if (!prev) {
    con_.PutText(pak::Fit("THE PASSAGE BEGINS HERE", 70));
    return;
  }
  con_.PutText(pak::Fit("AFTER " + console::TrimEnd(prev->card.reference) + ":", 70));
  std::string text;
  for (const auto& l : prev->card.lines) {
    std::string t = console::TrimEnd(l);
    if (t.empty()) continue;
    if (!text.empty()) text += ' ';
    text += t;
  }
  if (text.size() > 70) text = "..." + text.substr(text.size() - 67);
  con_.MoveCursor(17, 6);
  con_.PutText(pak::Fit(text, 70));
}

RecallSession::Outcome RecallSession::Said(const StudyCard& card, bool isNew, bool again) {
  const bool rv = card.way == Way::ReferenceToVerse;
  const auto words = FindWords(card.card);
  const int level = HintLevel(card);
  int extra = 0;
  bool spoken = false;
  // Speech's notice ("SPEECH IS OFF: ..."): on row 16, or on row 5 where a
  // passage's cue takes row 16.
  std::string speechNotice = speech_ ? speech_->TakeNotice() : "";
  if (!recall_.inOrder && notice_.empty()) notice_ = std::exchange(speechNotice, "");
  con_.FlushKeyboard();  // a key typed before the question never answers it
  for (;;) {
    DrawQuestion(card, isNew, again);
    if (!speechNotice.empty()) {
      con_.SetColors(14, 1);
      con_.MoveCursor(5, 4);
      con_.PutText(speechNotice);
    }
    if (rv) {
      ShowReference(con_, card.card.reference);
      ShowVerse(con_, HintedLines(card.card, words, level, extra), nullptr);
    } else {
      ShowVerse(con_, card.card.lines, nullptr);
    }
    study::PromptLine(con_, 19, "        SAY VERSE AND REFERENCE OUTLOUD, THEN");
    // With speech, F2 switches it on and off instead of the way of answering.
    study::PromptLine(con_, 20,
                      std::string(rv ? "  ? - ONE MORE WORD" : "                   ") + "   " +
                          (speech_ && !speech_->KeysLabel().empty()
                               ? speech_->KeysLabel()
                               : std::string("F2 - ") + WayName(NextWay(AnswerWay::Said))));
    study::PromptLine(con_, 21,
                      CanUndo() ? "  ANY KEY SHOWS THE ANSWER   U - UNDO   ESC - END"
                                : "  ANY KEY SHOWS THE ANSWER              ESC - END");
    std::optional<std::string> said;
    if (speech_ && !spoken) {
      spoken = true;
      said = speech_->Asked(card);
    }
    std::string k = said ? *said : con_.WaitForKey();
    if (speech_ && speech_->Key(k)) continue;
    if (IsEndKey(k)) return Outcome::End;
    if (k == key::F(2)) return Outcome::Switch;
    if (IsUndoKey(k) && CanUndo()) return Outcome::Undo;
    if (k == "?" && rv) {
      ++extra;
      continue;
    }
    return Outcome::Answered;
  }
}

RecallSession::Outcome RecallSession::Typed(const StudyCard& card, bool isNew, bool again,
                                            TypedRecall& typed) {
  const bool rv = card.way == Way::ReferenceToVerse;
  const auto base = rv ? HintedLines(card.card, typed.words(), HintLevel(card)) : card.card.lines;
  con_.FlushKeyboard();
  while (typed.phase() != TypedRecall::Phase::Done) {
    DrawQuestion(card, isNew, again);
    ShowVerse(con_, base, rv ? &typed : nullptr);
    if (rv) {
      ShowReference(con_, card.card.reference);
      study::PromptLine(con_, 19,
                        typed.mode() == TypingMode::FirstLetters
                            ? "  TYPE THE FIRST LETTER OF EACH WORD"
                            : "  TYPE EACH WORD, A BLANK AFTER IT");
      study::PromptLine(
          con_, 20, "  MISSED = " + std::to_string(typed.Errors()) + "          ? - ONE MORE WORD");
    } else {
      const std::string& field = typed.typedReference();
      ShowReference(con_, pak::Fit(field + std::string(30, '.'), 30), 14, 1);
      study::PromptLine(con_, 19, "  TYPE THE REFERENCE, THEN ENTER");
      study::PromptLine(con_, 20, "");
    }
    study::PromptLine(con_, 21,
                      std::string("  F2 - ") + WayName(NextWay(recall_.way)) +
                          (CanUndo() ? "   F3 - UNDO" : "") + "   ESC - END");
    // Nothing typed of this card yet: Backspace takes the last grade back.
    const bool untouched =
        typed.next() == 0 && typed.pending().empty() && typed.typedReference().empty();
    std::string k = con_.WaitForKey();
    if (IsEndKey(k)) return Outcome::End;
    if (k == key::F(2)) return Outcome::Switch;
    if ((k == key::F(3) || (k == key::Backspace && untouched)) && CanUndo()) return Outcome::Undo;
    if ((k == "?" || k == "\t") && typed.phase() == TypedRecall::Phase::Words)
      typed.Hint();
    else if (k == key::Backspace)
      typed.Erase();
    else if (k == key::Enter)
      typed.Submit();
    else if (k.size() == 1)
      typed.Type(static_cast<std::uint8_t>(k[0]));
  }
  return Outcome::Answered;
}

Answer RecallSession::GradeKeys(std::optional<recall::Grade> suggested, int errors) {
  auto preview = PreviewFront();
  auto days = [&](int g) {
    return study::IntervalText(preview[static_cast<std::size_t>(g - 1)].interval);
  };
  const char* names[] = {"", "AGAIN", "HARD", "GOOD", "EASY"};
  if (suggested) {
    int g = static_cast<int>(*suggested);
    study::PromptLine(
        con_, 19,
        " MISSED " + std::to_string(errors) + ":  ENTER - " + names[g] + ", NEXT IN " + days(g));
    study::PromptLine(con_, 20, " 1 - GOOD " + days(3) + "   2 - AGAIN " + days(1));
  } else {
    study::PromptLine(con_, 19, " 1 - KNEW IT ......(good)...... NEXT IN " + days(3));
    study::PromptLine(con_, 20, " 2 - MISSED IT ....(again)..... NEXT IN " + days(1));
  }
  study::PromptLine(
      con_, 21,
      " 3 - HARD " + days(2) + "   4 - EASY " + days(4) + (CanUndo() ? "   U - UNDO" : ""));
  con_.FlushKeyboard();
  for (;;) {
    std::string k = con_.WaitForKey();
    if (speech_ && speech_->Key(k)) continue;
    if (k == key::Enter && suggested)
      return {Answer::Graded, static_cast<study::fsrs::Grade>(static_cast<int>(*suggested))};
    if (k == "1") return {Answer::Graded, study::fsrs::Grade::Good};
    if (k == "2") return {Answer::Graded, study::fsrs::Grade::Again};
    if (k == "3") return {Answer::Graded, study::fsrs::Grade::Hard};
    if (k == "4") return {Answer::Graded, study::fsrs::Grade::Easy};
    if (IsEndKey(k)) return {Answer::End};
    if (IsUndoKey(k) && CanUndo()) return {Answer::Undo};
  }
}

Answer RecallSession::Ask(const StudyCard& card, bool isNew, bool again) {
  const bool rv = card.way == Way::ReferenceToVerse;
  typedVerse_ = false;
  for (;;) {
    Outcome o;
    if (recall_.way == AnswerWay::Said) {
      o = Said(card, isNew, again);
      if (o == Outcome::Answered) {
        ShowReference(con_, card.card.reference);
        ShowVerse(con_, card.card.lines, nullptr);
        if (speech_) speech_->Answered(card);
        return GradeKeys(std::nullopt, 0);
      }
    } else {
      TypingMode mode = recall_.way == AnswerWay::FirstLetters ? TypingMode::FirstLetters
                                                               : TypingMode::WholeWords;
      std::vector<Word> words = rv ? FindWords(card.card) : std::vector<Word>{};
      std::vector<int> places;  // of the words asked among the verse's
      if (recall_.weak) {
        auto it = slips_.find({card.pak, card.reference});
        words = WeakWords(words, it == slips_.end() ? nullptr : &it->second, places);
      }
      TypedRecall typed(std::move(words), mode,
                        rv ? std::string_view{} : std::string_view(card.card.reference));
      o = Typed(card, isNew, again, typed);
      if (o == Outcome::Answered) {
        typedVerse_ = rv;
        missed_ = MissedOf(typed, places);
        // The whole card, the words as typing marked them.
        ShowVerse(con_, card.card.lines, rv ? &typed : nullptr);
        if (rv) {
          ShowReference(con_, card.card.reference);
        } else {
          ShowReference(con_, std::string(30, ' '));  // the input field's dots gone
          ShowReference(con_, card.card.reference, typed.Errors() ? 15 : 0, typed.Errors() ? 4 : 7);
          con_.SetColors(15, 1);
          con_.MoveCursor(16, 6);
          con_.PutText(pak::Fit("YOU TYPED: " + typed.typedReference(), 70));
        }
        return GradeKeys(typed.Suggested(), typed.Errors());
      }
    }
    if (o == Outcome::Switch) {
      recall_.way = NextWay(recall_.way);
      continue;
    }
    return {o == Outcome::Undo ? Answer::Undo : Answer::End};
  }
}

std::unique_ptr<study::Session> MakeSession(console::Console& con, std::vector<StudyCard> cards,
                                            study::SessionOptions options,
                                            const RecallOptions& recall) {
  if (!recall.wanted)
    return std::make_unique<study::Session>(con, std::move(cards), std::move(options));
  return std::make_unique<RecallSession>(con, std::move(cards), std::move(options), recall);
}

}  // namespace kestrane::recall
