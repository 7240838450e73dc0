// A study session on the headless console, driven screen by screen: a
// responder looks at each screen the session waits on and types the key.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/keys.hpp"
#include "pak/pak_fixture.hpp"
#include "study/commands.hpp"
#include "study/history.hpp"
#include "study/missed_words.hpp"
#include "study/session.hpp"

namespace kestrane::study::testing {

using testkit::TempDir;

// What a waiting study screen is, as the session's model says it.
enum class Wait { Question, Answer, LastCard, Summary, Typing, Other };

inline Wait WaitOf(const Model& m) {
  switch (m.phase) {
    case Phase::Question:
      return Wait::Question;
    case Phase::Answer:
      return Wait::Answer;
    case Phase::LastCard:
      return Wait::LastCard;
    case Phase::Summary:
      return Wait::Summary;
    case Phase::Over:
      break;
  }
  return Wait::Other;
}

// "REF 3 R--V": the card a question or answer screen is about.
inline std::string CardOf(const Model& m) {
  const StudyCard& c = m.shown.front.card;
  return c.reference + (c.way == Way::ReferenceToVerse ? " R--V" : " V--R");
}

inline std::tm Day(int y, int m, int d, int hour = 9) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = hour;
  return t;
}

inline void AddSeconds(std::tm& t, long seconds) {
  std::time_t when = ::timegm(&t) + seconds;
  ::gmtime_r(&when, &t);
}

struct StudyBench {
  TempDir dir;
  console::HeadlessPlatform hp{dir.path};
  console::Console con{hp.platform()};
  std::vector<std::string> answered;  // every answer screen's card, in order
  std::vector<console::Screen> summaries;
  // Decides the key for a screen; the default grades every card 1 (Good).
  std::function<std::string(Wait, const console::Screen&)> respond;
  long secondsPerKey = 5;
  // The screen the running session waits on, and its card (set by Run).
  std::function<Wait()> waiting;
  std::function<std::string()> card;

  StudyBench() {
    hp.now = Day(2026, 12, 24);
    hp.onKeyWait = [this] {
      Wait w = waiting ? waiting() : Wait::Other;
      if (w == Wait::Answer) answered.push_back(card());
      if (w == Wait::Summary) summaries.push_back(con);
      std::string k = respond ? respond(w, con) : (w == Wait::Answer ? "1" : "x");
      if (!k.empty()) hp.Keys({k});
      AddSeconds(hp.now, secondsPerKey);
    };
  }

  void NextDay(int days = 1) {
    AddSeconds(hp.now, 86400L * days);
    hp.now.tm_hour = 9;
    hp.now.tm_min = hp.now.tm_sec = 0;
  }

  SessionSummary Study(StudyArgs a = {}) {
    auto cards = LoadStudyCards(hp.files, a.paks, "study");
    if (!cards) ADD_FAILURE() << cards.error().what;
    Session s(con, cards ? cards->cards : std::vector<StudyCard>{}, OptionsFor(hp.files, a));
    try {
      return Run(s);
    } catch (const console::ScriptEnded&) {
      ADD_FAILURE() << "the session waited with no key to give it\n" << con.Dump();
      return {};
    }
  }

  // Runs a session, its model telling the responder which screen waits.
  SessionSummary Run(Session& s, std::function<Wait()> waits = {}) {
    waiting = waits ? std::move(waits) : [&s] { return WaitOf(s.State()); };
    card = [&s] { return CardOf(s.State()); };
    struct Reset {
      StudyBench& b;
      ~Reset() { b.waiting = nullptr, b.card = nullptr; }
    } reset{*this};
    return s.Run();
  }

  std::string Log() const { return dir.Read(ReviewLogName); }
  std::vector<ReviewLine> LogLines() const {
    std::vector<ReviewLine> out;
    ForEachLogLine(dir.Path(ReviewLogName), [&](std::string_view l) {
      if (IsWordsLine(l)) return;  // the words typing missed, beside their grade
      auto r = history::ParseGradeLine(l);
      if (!r)
        ADD_FAILURE() << "damaged line: " << l;
      else
        out.push_back(*r);
    });
    return out;
  }
};

}  // namespace kestrane::study::testing
