// The real program killed with SIGKILL at random moments while a person's
// journey types cards and finishes drills, a few hundred times over the same
// files. After every kill each PAK is a whole number of records, every card
// whose "Any More Verses" prompt was seen is there and whole, and SCORE.DAT
// is a sequence of whole lines holding every drill whose end box was seen.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kit/kill_moments.hpp"
#include "storage/files.hpp"
#include "support.hpp"
#include "testkit.hpp"

namespace kestrane::scenarios {
namespace {

using Clock = std::chrono::steady_clock;

// What the disk must hold, as far as the screens have shown it.
struct Confirmed {
  std::vector<pak::ScriptureCard> cards;      // KILL.PAK, record by record
  std::optional<pak::ScriptureCard> pending;  // answered "Y", prompt not yet seen
  std::size_t drills = 0;                     // end boxes seen
  bool drillEnding = false;                   // last card scored, box not yet seen
  std::size_t cutLines = 0;                   // score lines a kill cut short
};

struct Journey {
  Confirmed& disk;
  std::mt19937& rng;
  int run;
  std::string phase = "start-up";

  pak::ScriptureCard NextCard(int n) const {
    std::string tag = "K" + std::to_string(run) + "-" + std::to_string(n);
    // A full 70-character line too: a field typed full ends without Enter.
    return Card(tag, {"Typed in run " + std::to_string(run) + ", card " + std::to_string(n),
                      std::string(70, static_cast<char>('a' + (run + n) % 26)), "",
                      "the last line of " + tag});
  }

  void operator()(PtyProgram& p) {
    Until(p, "Press Any Key to Continue");
    p.Send(" ");
    Until(p, "M A I N   M E N U");

    phase = "card entry";
    p.Send("4");
    Until(p, "E D I T   M E N U");
    p.Send("2");
    Until(p, "create by typing the complete file name:");
    p.Send("KILL.PAK\r");
    for (int n = 1; n <= 2; ++n) {
      Until(p, "- VERSE " + std::to_string(disk.cards.size() + 1) + " ");
      auto card = NextCard(n);
      p.Send(CardKeys(card));
      Until(p, "Is everything typed above correct (Y/N)?");
      disk.pending = card;
      p.Send("Y");
      Until(p, "Any More Verses (Y/N)?");
      disk.cards.push_back(card);
      disk.pending.reset();
      p.Send(n == 1 ? "Y" : "N");
    }
    Until(p, "E D I T   M E N U");
    p.Send("4");
    Until(p, "M A I N   M E N U");

    phase = "drill";
    p.Send("1");
    Until(p, "name (i.e., WORD.PAK):");
    p.Send("DRILL.PAK\r");
    Until(p, "REFERENCE to VERSE");
    p.Send(rng() % 2 ? "1" : "2");
    for (int i = 0; i < 3; ++i) {
      Until(p, "PRESS ANY KEY TO CHECK YOUR ANSWER");
      p.Send(" ");
      Until(p, "3 - INSTANT review of verse");
      if (i == 2) disk.drillEnding = true;
      p.Send(rng() % 3 ? "1" : "2");
    }
    Until(p, "You have been quizzed with all verses/refs");
    ++disk.drills;
    disk.drillEnding = false;
    phase = "exit";
    p.Send(" ");
    Until(p, "M A I N   M E N U");
    p.Send("7");
  }
};

// Checks the files against what was confirmed, then takes what the disk
// holds beyond it (a card or line written just before the kill) as the new
// state. Returns an explanation of what is wrong, or "".
std::string CheckAndAdopt(const testkit::TempDir& d, Confirmed& disk) {
  // As the next program finds the PAK: a card whose write a kill cut short
  // after its journal was made durable is finished by the next open (it was
  // answered "Y", so it is the pending card, now or at a later check).
  if (d.Exists("KILL.PAK")) console::FileSystem(d.path).OpenRandom("KILL.PAK", pak::RecordLength);
  std::string pak = d.Exists("KILL.PAK") ? d.Read("KILL.PAK") : "";
  if (pak.size() % pak::RecordLength != 0)
    return "KILL.PAK is " + std::to_string(pak.size()) + " bytes, not whole records";
  auto cards = CardsOf(pak);
  if (cards.size() < disk.cards.size())
    return "KILL.PAK lost confirmed cards: " + std::to_string(cards.size()) + " of " +
           std::to_string(disk.cards.size());
  for (std::size_t i = 0; i < disk.cards.size(); ++i)
    if (cards[i] != disk.cards[i]) return "record " + std::to_string(i + 1) + " changed";
  if (cards.size() > disk.cards.size() + 1) return "KILL.PAK grew by more than one card";
  if (cards.size() == disk.cards.size() + 1) {
    if (!disk.pending || cards.back() != *disk.pending)
      return "an unconfirmed record that is not the card being written";
    disk.cards.push_back(cards.back());
  }
  disk.pending.reset();

  // A kill can stop even a single write at a page boundary: the line of a
  // drill whose end box was never seen may be left cut, never more than one
  // such line per kill, and never a confirmed one.
  std::vector<std::string> lines;
  std::size_t cut = 0;
  try {
    lines = WholeScoreLines(d.Exists("SCORE.DAT") ? d.Read("SCORE.DAT") : "", &cut);
  } catch (const std::exception& e) {
    return std::string("SCORE.DAT: ") + e.what();
  }
  if (cut > disk.cutLines + (disk.drillEnding ? 1 : 0))
    return "SCORE.DAT has a cut line for no drill being ended";
  disk.cutLines = cut;
  if (lines.size() < disk.drills) return "SCORE.DAT lost a line";
  if (lines.size() > disk.drills + (disk.drillEnding ? 1 : 0))
    return "SCORE.DAT has a line for no finished drill";
  disk.drills = lines.size();
  disk.drillEnding = false;
  if (d.Read("DRILL.PAK") != PakOf(NumberedCards(3, "DRILL"))) return "DRILL.PAK changed";
  return "";
}

TEST(Kill, SigkillAtRandomMomentsLosesNothingConfirmed) {
  // 500 kills take a few seconds; a slow build (the sanitizers) stops at
  // the time budget with fewer.
  constexpr int Kills = 500;
  constexpr auto Budget = std::chrono::seconds(30);
  testkit::TempDir d;
  d.Write("DRILL.PAK", PakOf(NumberedCards(3, "DRILL")));
  std::mt19937 rng(20261221);  // fixed: the same kill moments every run
  Confirmed disk;

  // One journey to the end first: how long the moments to choose from last.
  auto begin = Clock::now();
  {
    PtyProgram p(Launch{d.path, {}, {}, {}});
    Journey{disk, rng, 0}(p);
    ASSERT_TRUE(p.WaitExit());
  }
  const auto length = Clock::now() - begin;
  ASSERT_EQ(CheckAndAdopt(d, disk), "");
  ASSERT_EQ(disk.cards.size(), 2u);
  ASSERT_EQ(disk.drills, 1u);

  std::map<std::string, int> killedIn;
  testkit::KillMoments moments(length, Kills, Budget, rng);
  while (moments.AnotherRun()) {
    const int run = moments.Runs();
    Journey journey{disk, rng, run};
    {
      PtyProgram p(Launch{d.path, {}, {}, {}});
      p.KillAt(moments.Next());
      try {
        journey(p);
        ASSERT_TRUE(p.WaitExit()) << "run " << run;  // it finished first
      } catch (const Killed&) {
        moments.Struck();
        ++killedIn[journey.phase];
      }
    }
    std::string wrong = CheckAndAdopt(d, disk);
    ASSERT_EQ(wrong, "") << "after run " << run << ", killed in " << journey.phase;
  }
  const int kills = moments.Kills();
  std::cout << "kills " << kills << " in " << moments.Runs() << " runs, " << moments.Seconds()
            << " s; killed in";
  for (const auto& [phase, n] : killedIn) std::cout << " " << phase << " " << n << ",";
  int strays = 0;  // journals a kill left, to be finished by the next open
  for (const auto& name : Listing(d.path)) strays += name.starts_with(".");
  std::cout << " cards on disk " << disk.cards.size() << ", score lines " << disk.drills
            << ", journals left " << strays << "\n";
  ::testing::Test::RecordProperty("kills", kills);
  ::testing::Test::RecordProperty("cards", static_cast<int>(disk.cards.size()));
  ::testing::Test::RecordProperty("lines", static_cast<int>(disk.drills));
}

}  // namespace
}  // namespace kestrane::scenarios
