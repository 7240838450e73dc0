// The error trap seen through the flows that raise its failures: a flow from
// the main menu is walked twice, once with the trap in place (where does it
// send the failure?) and once with the trap taken away just before the step
// that fails, when the failure's own text shows which number it was.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "testkit.hpp"

namespace kestrane::testkit {

// Where the trap sends a failure, as the screen shows it.
enum class Shows {
  MainMenu,    // back to the main menu, no message
  EditMenu,    // back to the edit menu
  Selection,   // the PAK selection again, no message
  DamagedPak,  // the damaged-PAK message, then the selection again
  ItsText,     // the failure's text, and the end
};

struct TrapFlow {
  const char* name;
  int number;   // the failure the flow raises
  Shows shows;  // where the trap sends it
  std::vector<std::string> keys;
  std::string typed = {};
  // What is on disk, or a hook, set before the run.
  std::function<void(Bench&)> arrange = {};
};

// A case is shown by its name in gtest's messages.
inline void PrintTo(const TrapFlow& flow, std::ostream* os) {
  *os << flow.name;
}

inline constexpr const char* kDamagedPak =
    " Your Selected Biblepak has Been Damaged - Recopy from Master Disk ";

// What the bench shows now that its keys are used up (or the program ended),
// after the notices it paused on.
inline std::string WhereItStands(const Bench& b, const std::string& notices) {
  if (!b.scriptEnded) {
    std::string said;
    for (const auto& line : b.result.farewell) said += line;
    return notices + "the end with \"" + said + "\", exit code " +
           std::to_string(b.result.exitCode);
  }
  if (b.Text(3, 33, 17) == "M A I N   M E N U") return notices + "the main menu";
  if (b.ScreenHas("E D I T   M E N U")) return notices + "the edit menu";
  if (b.Text(22, 8, 24) == "name (i.e., WORD.PAK):  ") return notices + "the selection";
  return notices + "a screen no case expects:\n" + b.Dump();
}

inline std::string Expected(Shows shows, int number) {
  switch (shows) {
    case Shows::MainMenu:
      return "the main menu";
    case Shows::EditMenu:
      return "the edit menu";
    case Shows::Selection:
      return "the selection";
    case Shows::DamagedPak:
      return "the damaged-PAK message, then the selection";
    case Shows::ItsText:
      break;
  }
  return "the end with \"" + console::FailureText(number) + "\", exit code 1";
}

// Walks `flow` on `b` from the main menu; with `trap` false the trap is taken
// away at every key wait, so the failure that follows the last key ends the
// program with its text.
inline std::string Walk(Bench& b, const TrapFlow& flow, bool trap) {
  if (flow.arrange) flow.arrange(b);
  for (const auto& k : flow.keys) b.hp.Keys({k});
  b.hp.Type(flow.typed);
  // The key the failure's last line waits for.
  if (!trap || flow.shows == Shows::ItsText) b.hp.Keys({" "});
  std::string notices;
  auto onPause = b.hp.onPause;
  b.hp.onPause = [&, onPause](int idle) {
    notices += b.ScreenHas(kDamagedPak) ? "the damaged-PAK message, then " : "a notice, then ";
    if (onPause) onPause(idle);
  };
  auto onKeyWait = b.hp.onKeyWait;
  b.hp.onKeyWait = [&, onKeyWait, trap] {
    if (onKeyWait) onKeyWait();
    if (!trap) b.program.st.ErrorTrapInstalled = false;
  };
  b.RunFromMenu();
  return WhereItStands(b, notices);
}

// Both walks of `flow`, each on a bench of its own from `make`.
template <class MakeBench>
void ExpectTrapFlow(const TrapFlow& flow, MakeBench&& make) {
  {
    auto b = make();
    EXPECT_EQ(Walk(*b, flow, true), Expected(flow.shows, flow.number)) << "with the trap";
  }
  if (flow.shows == Shows::ItsText) return;
  auto b = make();
  EXPECT_EQ(Walk(*b, flow, false), Expected(Shows::ItsText, flow.number))
      << "without the trap: the failure the flow raises";
}

}  // namespace kestrane::testkit
