// The steps of a person's journey through the real program in a pty, each
// waiting for the screen it needs before it types.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support.hpp"

namespace kestrane::scenarios {

inline void ToMenu(PtyProgram& p) {
  Await(p, "Press Any Key to Continue");
  p.Send(" ");
  Await(p, "M A I N   M E N U");
}

// Main menu choice 4, then 2 and a PAK name: the entry screen of its next card.
inline void StartCardEntry(PtyProgram& p, const std::string& name) {
  p.Send("4");
  Await(p, "E D I T   M E N U");
  p.Send("2");
  Await(p, "create by typing the complete file name:");
  p.Send(name + "\r");
}

// Types card `number` on its entry screen and confirms it; true once the
// program asks for more, that is once the card is on disk.
inline void EnterCard(PtyProgram& p, const pak::ScriptureCard& card, int number) {
  Await(p, "- VERSE " + std::to_string(number) + " ");
  p.Send(CardKeys(card));
  Await(p, "Is everything typed above correct (Y/N)?");
  p.Send("Y");
}

// Main menu choice 1, a PAK name and a direction ('1' or '2').
inline void StartDrill(PtyProgram& p, const std::string& name, char direction) {
  p.Send("1");
  Await(p, "name (i.e., WORD.PAK):");
  p.Send(name + "\r");
  Await(p, "REFERENCE to VERSE");
  p.Send(std::string(1, direction));
}

// Asks `count` cards, scoring card i with score(i); returns the references
// shown, in the order asked.
template <class Score>
std::vector<std::string> DrillCards(PtyProgram& p, int count, Score score) {
  std::vector<std::string> asked;
  for (int i = 0; i < count; ++i) {
    // The card box is drawn before the prompt box below it, so the
    // reference is there once the score keys are.
    Until(p, "PRESS ANY KEY TO CHECK YOUR ANSWER");
    p.Send(" ");
    Until(p, "3 - INSTANT review of verse");
    asked.push_back(Trim(p.screen().Text(7, 6, 71)));
    p.Send(std::string(1, score(i)));
  }
  return asked;
}

// A failure that no rule covers ends the program: its text, the last line,
// a key, exit status 1.
inline void ExpectEndsWithFailure(PtyProgram& p, const std::string& text) {
  if (!p.WaitForText("Hit any key to return to system")) {
    auto st = p.WaitExit(std::chrono::milliseconds(100));
    ADD_FAILURE() << "no failure's text; "
                  << (st ? "ended with wait status " + std::to_string(*st)
                         : std::string("still running"))
                  << " on:\n"
                  << p.screen().Dump();
    return;
  }
  p.Settle();
  EXPECT_TRUE(p.screen().Has(text)) << p.screen().Dump();
  p.Send(" ");
  auto status = p.WaitExit();
  ASSERT_TRUE(status) << "still running after the key:\n" << p.screen().Dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
}

}  // namespace kestrane::scenarios
