/*
 * Runs a study session in which a card is answered aloud or by typing. Update gives each key to
 * the handler for the current phase, then passes the effects through BeginAsking, which sets up
 * `asking` afresh when a question opens. Whether `asking.typed` holds a value decides which key
 * handler and which question screen are used. Draw only reads the Model. RecallSession connects
 * these functions to the study session and builds the queue, while grading, undo and finishing are
 * left to study's own functions.
 */
#include "recall/session.hpp"

#include <algorithm>
#include <utility>

#include "base/cp437.hpp"
#include "console/card_box.hpp"
#include "console/keys.hpp"
#include "console/window.hpp"
#include "pak/record.hpp"
#include "recall/passage.hpp"
#include "study/keys.hpp"
#include "study/passage.hpp"

namespace kestrane::recall {

using study::StudyCard;
using study::Way;
namespace key = console::key;
namespace card_box = console::card_box;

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

void ShowReference(console::Screen& s, const std::string& reference,
                   console::Colours colours = card_box::Grey) {
  card_box::DrawReference(s, reference, colours);
}

// Colours of a word by what typing made of it, on the card's grey.
console::Colours WordColours(Mark m) {
  switch (m) {
    case Mark::Hidden:
    case Mark::Right:
      return card_box::Grey;
    case Mark::Missed:
      return {15, 4};  // white on red, as the notices
    case Mark::Hinted:
      return {1, 3};
  }
  return card_box::Grey;
}

// The verse lines: `base` as they stand (whole or hinted), then each word
// typing has reached in its colour and the word asked next picked out.
void ShowVerse(console::Screen& s, const std::array<std::string, pak::LineCount>& base,
               const TypedRecall* typed) {
  card_box::DrawLines(s, base);
  if (!typed) return;
  const auto& words = typed->words();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (typed->mark(i) != Mark::Hidden) {
      // The word's own text is drawn over `base`, so a word that was blanked there is uncovered
      // once typing has dealt with it.
      card_box::DrawLine(s, w.line, w.column, w.text, WordColours(typed->mark(i)));
    } else if (i == typed->next() && typed->phase() == TypedRecall::Phase::Words) {
      std::string shown = base[static_cast<std::size_t>(w.line)].substr(
          static_cast<std::size_t>(w.column), static_cast<std::size_t>(w.length));
      // A whole word shows what has been typed of it so far.
      const std::string& pending = typed->pending();
      // What is typed covers the front of the hint: "LO" over "L___" shows "LO__". Typing longer
      // than the word is shown in full.
      if (!pending.empty())
        shown = pending.size() >= shown.size() ? pending
                                               : std::string(pending).append(shown, pending.size());
      card_box::DrawLine(s, w.line, w.column, shown, {14, 1});
    }
  }
}

bool Typing(const Model& m) {
  return m.options.way != AnswerWay::Said;
}

int HintLevel(const Model& m, const StudyCard& card) {
  // This comes before the schedule lookup, so a long interval or none makes no difference to a
  // weak-word card.
  if (m.options.weak) return NoHintLevel;  // only the weak words are asked, and hidden
  const study::CardState* s = m.study.schedule.Find(card.pak, card.reference, card.way);
  if (!s) return HintLevelForInterval(std::nullopt);
  // The interval is the gap between the last review and the due day: last day 100 and due day 110
  // give 10 days, which is level 4.
  return HintLevelForInterval(static_cast<double>(s->dueDay - s->lastDay));
}

// The search starts at the second card because the first has none before it. A neighbour from
// another PAK does not count either. The pointer leads into `m.order`, so it holds only while that
// vector is unchanged.
const StudyCard* Previous(const Model& m, const StudyCard& card) {
  const auto& order = m.order;
  for (std::size_t i = 1; i < order.size(); ++i)
    if (order[i].pak == card.pak && order[i].reference == card.reference)
      return order[i - 1].pak == card.pak ? &order[i - 1] : nullptr;
  return nullptr;
}

// The way of answering begins anew on the card shown (at its question, and
// when F2 switches it).
study::Effects BeginWay(Model& m, study::Effects fx) {
  // Everything belonging to the earlier way is dropped, including what was typed so far, but
  // `level` is kept: BeginAsking sets it once for each question.
  const StudyCard& card = m.study.shown.front.card;
  const bool rv = card.way == Way::ReferenceToVerse;
  Asking& a = m.asking;
  a.extra = 0;
  a.speechNotice.clear();
  a.typed.reset();
  a.places.clear();
  fx.flush = true;
  // The flag by which BeginAsking recognised a new question is overwritten here, so that a typed
  // question is not spoken.
  fx.sayQuestion = !Typing(m);
  if (!Typing(m)) return fx;
  TypingMode mode =
      m.options.way == AnswerWay::FirstLetters ? TypingMode::FirstLetters : TypingMode::WholeWords;
  // A card asked by its verse has no words to type; `typed` gets the reference to compare with
  // instead.
  std::vector<Word> words = rv ? FindWords(card.card) : std::vector<Word>{};
  if (m.options.weak) {
    // Only the weak words are left to be typed. `places` goes along here and again to MissedOf in
    // Answered, so it must stay untouched between the two.
    auto it = m.slips.find({card.pak, card.reference});
    words = WeakWords(words, it == m.slips.end() ? nullptr : &it->second, a.places);
  }
  a.typed.emplace(std::move(words), mode,
                  rv ? std::string_view{} : std::string_view(card.card.reference));
  // The words are read back from `typed` because `words` was moved into it. With --weak these are
  // the weak words alone, so the rest of the verse stays readable around the blanks.
  a.base = rv ? HintedLines(card.card, a.typed->words(), a.level) : card.card.lines;
  return fx;
}

study::Effects Answered(Model& m, const std::tm& now) {
  study::Effects fx = study::ShowAnswer(m.study, now);
  Asking& a = m.asking;
  // The result is copied into `asking` for the grading step: `typedVerse` lets Graded log the
  // missed words, and `suggested` gives Enter its grade. After a spoken answer both stay as
  // BeginAsking reset them, so Enter grades nothing.
  if (a.typed) {
    const bool rv = m.study.shown.front.card.way == Way::ReferenceToVerse;
    a.typedVerse = rv;
    a.missed = MissedOf(*a.typed, a.places);
    a.suggested = a.typed->Suggested();
    a.errors = a.typed->Errors();
    fx.sayAnswer = false;  // typing is never said
  } else {
    fx.sayFirst = true;
  }
  return fx;
}

// The grade, with the words typing missed in the same append; with --weak
// a card whose words are still weak comes back at the end.
study::Effects Graded(Model& m, study::fsrs::Grade g, const std::tm& now) {
  Asking& a = m.asking;
  // This refers into the queue, so it is used only before GradeFront is given the model to change.
  const StudyCard& card = m.study.queue.front().card;
  std::string also;
  bool againAtEnd = false;
  // Cramming writes no words line, and neither does a card whose reference was asked.
  if (!m.study.cram && a.typedVerse && card.way == Way::ReferenceToVerse) {
    // Cleared at once, so one typed answer yields one words line.
    a.typedVerse = false;
    if (m.options.weak) {
      // Asked again at the end until each weak word is typed right twice in a row.
      study::CardSlips& c = m.slips[{card.pak, card.reference}];
      // The time is passed as seconds of the day: 9:30:05 gives 32400 + 1800 + 5 = 34205. Add
      // comes before Weak so that the answer just given counts in deciding whether the card
      // returns.
      c.Add(a.missed, study::DayNumber(now), now.tm_hour * 3600L + now.tm_min * 60L + now.tm_sec);
      againAtEnd = c.Weak();
    }
    also = study::FormatWordsLine({now, card.pak, card.reference, card.way, a.missed});
  }
  return study::GradeFront(m.study, g, now, std::move(also), againAtEnd);
}

study::Effects Switched(Model& m) {
  // The choice is kept in the options, so it holds for the cards that follow as well.
  m.options.way = NextWay(m.options.way);
  m.study.shown.notice.clear();  // the screen is drawn anew
  return BeginWay(m, {});
}

study::Effects SaidKey(Model& m, const std::string& k, const std::tm& now) {
  const bool rv = m.study.shown.front.card.way == Way::ReferenceToVerse;
  if (IsEndKey(k)) return study::Finish(m.study, now);
  if (k == key::F(2)) return Switched(m);
  // When there is nothing to undo, the undo key falls through and shows the answer like any other
  // key. So does "?" on a card whose verse is already in full view.
  if (IsUndoKey(k) && m.study.CanUndo()) return study::AskUndo(m.study);
  if (k == "?" && rv) {
    // No upper limit is needed, since HiddenWords stops once no hidden word is left.
    ++m.asking.extra;
    m.study.shown.notice.clear();  // the screen is drawn anew
    return {};
  }
  return Answered(m, now);
}

study::Effects TypedKey(Model& m, const std::string& k, const std::tm& now) {
  // Update comes here only when `typed` holds a value. Letters belong to the answer, which is why
  // the undo key here is F3 and not U.
  TypedRecall& typed = *m.asking.typed;
  // Nothing typed of this card yet: Backspace takes the last grade back.
  const bool untouched =
      typed.next() == 0 && typed.pending().empty() && typed.typedReference().empty();
  if (IsEndKey(k)) return study::Finish(m.study, now);
  // Switched resets `asking.typed`, which leaves the reference `typed` dangling, so nothing may
  // use it after this call.
  if (k == key::F(2)) return Switched(m);
  if ((k == key::F(3) || (k == key::Backspace && untouched)) && m.study.CanUndo())
    return study::AskUndo(m.study);
  // "?" asks for a hint only while words are being typed; in a reference it goes to Type like any
  // other single character.
  if ((k == "?" || k == "\t") && typed.phase() == TypedRecall::Phase::Words)
    typed.Hint();
  else if (k == key::Backspace)
    typed.Erase();
  else if (k == key::Enter)
    typed.Submit();
  else if (k.size() == 1)
    typed.Type(static_cast<std::uint8_t>(k[0]));
  // The key that completes the typing also shows the answer, with no further key needed.
  if (typed.phase() == TypedRecall::Phase::Done) return Answered(m, now);
  m.study.shown.notice.clear();  // the screen is drawn anew
  return {};
}

study::Effects GradeKey(Model& m, const std::string& k, const std::tm& now) {
  using study::fsrs::Grade;
  const auto& suggested = m.asking.suggested;
  if (k == key::Enter && suggested)
    return Graded(m, static_cast<Grade>(static_cast<int>(*suggested)), now);
  // The digits follow the menu, not the grades' own numbers: key 1 is Good, which DrawAnswer looks
  // up as grade 3, and key 2 is Again, grade 1.
  if (k == "1") return Graded(m, Grade::Good, now);
  if (k == "2") return Graded(m, Grade::Again, now);
  if (k == "3") return Graded(m, Grade::Hard, now);
  if (k == "4") return Graded(m, Grade::Easy, now);
  if (IsEndKey(k)) return study::Finish(m.study, now);
  if (IsUndoKey(k) && m.study.CanUndo()) return study::AskUndo(m.study);
  // Unlike at the question, a key without a meaning does nothing here, so a stray one cannot grade
  // the card.
  return {};
}

// --- The view ---

// The frame and what a passage shows between the card and the prompt.
void DrawFrame(const Model& m, console::Console& s) {
  const StudyCard& card = m.study.shown.front.card;
  const bool notice = !m.study.shown.notice.empty();  // on row 16
  study::DrawFrame(m.study, s);
  // A line card is asked after the lines before it, with --weak too.
  if (m.options.passage || (m.options.weak && study::LineCardVerse(card.reference))) {
    auto before = study::ContextOf(m.order, card, m.options.context);
    // Below a notice, the nearest verse alone.
    if (notice && !before.empty()) before.erase(before.begin(), before.end() - 1);
    // Up to three verses fill rows 15 to 17. A notice takes row 16, so the one verse left moves
    // down to row 17.
    DrawPassageContext(s, before, notice ? 17 : 15);
    return;
  }
  if (!m.options.inOrder) return;
  // The cue: the card before this one, its reference and how its verse ends.
  s.SetColors(11, 1);
  s.MoveCursor(16, 6);
  const StudyCard* prev = Previous(m, card);
  if (!prev) {
    s.PutText(pak::Fit("THE PASSAGE BEGINS HERE", 70));
    return;
  }
  s.PutText(pak::Fit("AFTER " + console::TrimEnd(prev->card.reference) + ":", 70));
  std::string text;
  for (const auto& l : prev->card.lines) {
    std::string t = console::TrimEnd(l);
    if (t.empty()) continue;
    if (!text.empty()) text += ' ';
    text += t;
  }
  // The end is kept, as it leads into the verse asked: of 100 bytes, "..." and the last 67 make
  // exactly 70.
  if (text.size() > 70) text = "..." + text.substr(text.size() - 67);
  s.MoveCursor(17, 6);
  s.PutText(pak::Fit(text, 70));
}

void DrawSaid(const Model& m, console::Console& s) {
  const StudyCard& card = m.study.shown.front.card;
  const bool rv = card.way == Way::ReferenceToVerse;
  DrawFrame(m, s);
  if (!m.asking.speechNotice.empty()) s.PutAt(5, 4, {14, 1}, m.asking.speechNotice);
  if (rv) {
    ShowReference(s, card.card.reference);
    // The hints are worked out anew at each drawing, so a raised `extra` shows without further
    // work in SaidKey.
    ShowVerse(s, HintedLines(card.card, FindWords(card.card), m.asking.level, m.asking.extra),
              nullptr);
  } else {
    ShowVerse(s, card.card.lines, nullptr);
  }
  study::PromptLine(s, 19, "        SAY VERSE AND REFERENCE OUTLOUD, THEN");
  // With speech, F2 switches it on and off instead of the way of answering.
  study::PromptLine(s, 20,
                    std::string(rv ? "  ? - ONE MORE WORD" : "                   ") + "   " +
                        (m.study.speech && !m.study.speechKeys.empty()
                             ? m.study.speechKeys
                             : std::string("F2 - ") + WayName(NextWay(AnswerWay::Said))));
  study::PromptLine(s, 21,
                    m.study.shown.canUndo ? "  ANY KEY SHOWS THE ANSWER   U - UNDO   ESC - END"
                                          : "  ANY KEY SHOWS THE ANSWER              ESC - END");
}

void DrawTyped(const Model& m, console::Console& s) {
  const StudyCard& card = m.study.shown.front.card;
  const bool rv = card.way == Way::ReferenceToVerse;
  const TypedRecall& typed = *m.asking.typed;
  DrawFrame(m, s);
  // When the reference is asked, the verse is drawn without word marks, since `typed` then holds
  // no words.
  ShowVerse(s, m.asking.base, rv ? &typed : nullptr);
  if (rv) {
    ShowReference(s, card.card.reference);
    study::PromptLine(s, 19,
                      typed.mode() == TypingMode::FirstLetters
                          ? "  TYPE THE FIRST LETTER OF EACH WORD"
                          : "  TYPE EACH WORD, A BLANK AFTER IT");
    study::PromptLine(
        s, 20, "  MISSED = " + std::to_string(typed.Errors()) + "          ? - ONE MORE WORD");
  } else {
    const std::string& field = typed.typedReference();
    // Dots fill the field to 30 columns: "JOHN 3" is followed by 24 of them.
    ShowReference(s, pak::Fit(field + std::string(30, '.'), 30), {14, 1});
    study::PromptLine(s, 19, "  TYPE THE REFERENCE, THEN ENTER");
    study::PromptLine(s, 20, "");
  }
  study::PromptLine(s, 21,
                    std::string("  F2 - ") + WayName(NextWay(m.options.way)) +
                        (m.study.shown.canUndo ? "   F3 - UNDO" : "") + "   ESC - END");
}

void DrawQuestion(const Model& m, console::Console& s) {
  if (m.asking.typed)
    DrawTyped(m, s);
  else
    DrawSaid(m, s);
}

void DrawAnswer(const Model& m, console::Console& s) {
  const StudyCard& card = m.study.shown.front.card;
  const bool rv = card.way == Way::ReferenceToVerse;
  const Asking& a = m.asking;
  // The question is drawn first and then overdrawn, which keeps the frame and the passage rows.
  // Prompt rows 19 to 21 are each written again below, so none of the question's prompts remain.
  DrawQuestion(m, s);
  if (!a.typed) {
    ShowReference(s, card.card.reference);
    ShowVerse(s, card.card.lines, nullptr);
  } else {
    // The whole card, the words as typing marked them.
    ShowVerse(s, card.card.lines, rv ? &*a.typed : nullptr);
    if (rv) {
      ShowReference(s, card.card.reference);
    } else {
      ShowReference(s, std::string(30, ' '));  // the input field's dots gone
      ShowReference(s, card.card.reference, a.errors ? console::Colours{15, 4} : card_box::Grey);
      s.PutAt(16, 6, {15, 1}, pak::Fit("YOU TYPED: " + a.typed->typedReference(), 70));
    }
  }
  const auto& preview = m.study.shown.preview;
  auto days = [&](int g) {
    // Grades count from 1 and the preview from 0, so Good, grade 3, reads entry 2.
    return study::IntervalText(preview[static_cast<std::size_t>(g - 1)].interval);
  };
  const char* names[] = {"", "AGAIN", "HARD", "GOOD", "EASY"};
  if (a.suggested) {
    int g = static_cast<int>(*a.suggested);
    study::PromptLine(
        s, 19,
        " MISSED " + std::to_string(a.errors) + ":  ENTER - " + names[g] + ", NEXT IN " + days(g));
    study::PromptLine(s, 20, " 1 - GOOD " + days(3) + "   2 - AGAIN " + days(1));
  } else {
    study::PromptLine(s, 19, " 1 - KNEW IT ......(good)...... NEXT IN " + days(3));
    study::PromptLine(s, 20, " 2 - MISSED IT ....(again)..... NEXT IN " + days(1));
  }
  study::PromptLine(s, 21,
                    " 3 - HARD " + days(2) + "   4 - EASY " + days(4) +
                        (m.study.shown.canUndo ? "   U - UNDO" : ""));
}

}  // namespace

console::Expected<void> ReadRecallOptions(const console::Args& args, RecallOptions& out) {
  bool typed = false, hinted = false;  // they are alternatives
  for (const auto& [name, value] : args.options) {
    if (name == "--type" && (value.empty() || value == "letters")) {
      out.way = AnswerWay::FirstLetters;
      typed = true;
    } else if (name == "--type" && value == "words") {
      out.way = AnswerWay::WholeWords;
      typed = true;
    } else if (name == "--type") {
      return console::UsageProblem("--type is letters or words, not " + value);
    } else if (name == "--hints") {
      out.way = AnswerWay::Said;
      hinted = true;
    } else if (name == "--in-order") {
      out.inOrder = true;
    } else {
      // Options that belong to other readers are passed over without setting `wanted`, which would
      // otherwise turn a plain study into a recall session.
      continue;
    }
    out.wanted = true;
  }
  // The two flags are needed because `way` keeps only the last option given.
  if (typed && hinted)
    return console::UsageProblem("--type and --hints are two ways of answering: give one");
  return {};
}

study::Effects BeginAsking(Model& m, study::Effects fx) {
  // A set `sayQuestion` marks a question that has just opened. Ordinary typing leaves it unset, so
  // `asking` survives from key to key. Switching to the spoken way sets it too, and the setup is
  // merely repeated.
  if (m.study.phase != study::Phase::Question || !fx.sayQuestion) return fx;
  m.asking = {};
  // The level must be set before BeginWay, which builds the hinted lines from it.
  m.asking.level = HintLevel(m, m.study.shown.front.card);
  return BeginWay(m, fx);
}

study::Effects Update(Model& m, const std::string& key, const std::tm& now) {
  study::Effects fx;
  switch (m.study.phase) {
    case study::Phase::Question:
      fx = m.asking.typed ? TypedKey(m, key, now) : SaidKey(m, key, now);
      break;
    case study::Phase::Answer:
      fx = GradeKey(m, key, now);
      break;
    default:
      fx = study::Update(m.study, key, now);
  }
  // BeginAsking looks at the phase as the key left it, so a grade that brings up the next card
  // prepares that card here.
  return BeginAsking(m, fx);
}

void Draw(const Model& m, console::Console& s) {
  study::DrawPhase(
      m.study, m.study.phase, s, [&](console::Console& on) { DrawQuestion(m, on); },
      [&](console::Console& on) { DrawAnswer(m, on); });
}

RecallSession::RecallSession(console::Console& con, std::vector<StudyCard> cards,
                             study::SessionOptions options, RecallOptions recall)
    : Session(con, cards, std::move(options)) {
  // The base class has filled `own_`; its contents move into `recall_`, and `model_` is pointed
  // there so that both classes work on one model. The pointer leads into this object, so it holds
  // only while the session stays in place.
  recall_.study = std::move(own_);
  model_ = &recall_.study;
  recall_.options = recall;
  // A passage is learnt reference to verse, in the order of its records (a
  // long verse line by line); --weak asks line cards in that order's context.
  if (recall.passage || recall.weak)
    recall_.order = study::PassageOrder(cards);
  else
    for (auto& c : cards)
      if (c.way == Way::ReferenceToVerse) recall_.order.push_back(std::move(c));
  const std::tm now = con.Now();
  if (recall.inOrder) AskInOrder(recall_.order, now);
  // ReadPassageOptions refuses --in-order, --passage and --weak in pairs, so options it has
  // accepted set at most one of these three queues.
  if (recall.passage)
    AskInOrder(study::PlanPassageDay(recall_.order, recall_.study.schedule, Today(),
                                     options_.newLimit, recall.perDay),
               now);
  if (recall.weak) {
    // The slips are read before WeakCards needs them, and BeginWay uses them again for each card.
    // `cards` is still whole at this point, because the branch above that moves cards out is not
    // taken with --weak.
    recall_.slips = study::ReadSlips(options_.logPath);
    AskInOrder(WeakCards(WithLineCards(cards), recall_.slips), now);
  }
}

study::Effects RecallSession::UpdateOn(const std::string& key, const std::tm& now) {
  return Update(recall_, key, now);
}

void RecallSession::DrawOn(console::Console& s) const {
  Draw(recall_, s);
}

bool RecallSession::SpeechHears() const {
  switch (recall_.study.phase) {
    case study::Phase::Question:
      // A typed question takes no speech, but its answer screen does, as grades can be given there
      // either way.
      return !recall_.asking.typed;
    case study::Phase::Answer:
      return true;
    default:
      return false;
  }
}

void RecallSession::TakeSpeechNotice() {
  // On row 16, or on row 5 where a passage's cue takes row 16.
  std::string notice = speech_->TakeNotice();
  std::string& row16 = recall_.study.shown.notice;
  // An empty row 16 is used even with --passage, since DrawFrame makes room for a notice.
  // Otherwise the text goes to `speechNotice`, which DrawSaid puts on row 5.
  if (!recall_.options.inOrder && row16.empty())
    row16 = std::move(notice);
  else
    recall_.asking.speechNotice = std::move(notice);
}

void RecallSession::SpeechTookKey() {
  if (recall_.study.phase == study::Phase::Question) recall_.study.shown.notice.clear();
}

study::Effects RecallSession::Opening() {
  // The first question opens without a key passing through Update, so it has to be prepared here.
  return BeginAsking(recall_, Session::Opening());
}

study::Effects RecallSession::Settle(study::Effects fx) {
  return BeginAsking(recall_, fx);
}

std::unique_ptr<study::Session> MakeSession(console::Console& con, std::vector<StudyCard> cards,
                                            study::SessionOptions options,
                                            const RecallOptions& recall) {
  if (!recall.wanted)
    return std::make_unique<study::Session>(con, std::move(cards), std::move(options));
  return std::make_unique<RecallSession>(con, std::move(cards), std::move(options), recall);
}

}  // namespace kestrane::recall
