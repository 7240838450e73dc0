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

namespace kestrane::study::testing {

using testkit::TempDir;

// What a waiting study screen is.
enum class Wait { Question, Answer, LastCard, Summary, Other };

inline Wait WaitOf(const console::Screen& s) {
  if (testkit::TextOf(s, 21, 15, 26) == "  ANY KEY SHOWS THE ANSWER") return Wait::Question;
  if (testkit::TextOf(s, 19, 15, 13) == " 1 - KNEW IT ") return Wait::Answer;
  if (testkit::TextOf(s, 19, 15, 40).find("last card") != std::string::npos) return Wait::LastCard;
  if (testkit::TextOf(s, 17, 18, 46).find("Press any key to end") != std::string::npos)
    return Wait::Summary;
  return Wait::Other;
}

// "REF 3 R--V": the card an answer screen shows.
inline std::string CardOf(const console::Screen& s) {
  std::string ref = testkit::TextOf(s, 7, 36, 15);
  while (!ref.empty() && ref.back() == ' ') ref.pop_back();
  bool rv = testkit::TextOf(s, 4, 4, 18) == "REFERENCE to VERSE";
  return ref + (rv ? " R--V" : " V--R");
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

  StudyBench() {
    hp.now = Day(2026, 12, 24);
    hp.onKeyWait = [this] {
      Wait w = WaitOf(con);
      if (w == Wait::Answer) answered.push_back(CardOf(con));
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
    std::ostringstream err;
    auto cards = LoadStudyCards(hp.files, a.paks, err, "study");
    if (!cards) ADD_FAILURE() << err.str();
    Session s(con, cards ? *cards : std::vector<StudyCard>{}, OptionsFor(hp.files, a));
    try {
      return s.Run();
    } catch (const console::ScriptEnded&) {
      ADD_FAILURE() << "the session waited with no key to give it\n" << con.Dump();
      return {};
    }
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
