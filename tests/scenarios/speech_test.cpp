// kestrane study --listen as the real binary runs it on a machine with no
// sound: one line says speech is off, and the session studies on.
#include <gtest/gtest.h>

#include <algorithm>

#include "study/review_log.hpp"
#include "support.hpp"
#include "testkit.hpp"
#include "tmux.hpp"

namespace kestrane::scenarios {
namespace {

TEST(SpeechJourney, ListenWithNoSoundDeviceStudiesOn) {
  REQUIRE_TOOL_OR_SKIP("tmux");
  testkit::TempDir d;
  d.Write("WORD.PAK", PakOf(NumberedCards(3, "WORD")));
  d.Write("empty.conf", "");
  // No sound server (a socket that is not there) and no ALSA device (an
  // empty configuration), whatever this machine has.
  TmuxPane t(d.path,
             {"KESTRANE_SOUND=on", "PULSE_SERVER=unix:" + d.Path("no-server"),
              "XDG_RUNTIME_DIR=" + d.path, "ALSA_CONFIG_PATH=" + d.Path("empty.conf")},
             "\"$0\" study --listen");
  t.Await("ANY KEY SHOWS THE ANSWER");
  EXPECT_NE(t.Row(16).find("SPEECH IS OFF: NO SOUND DEVICE"), std::string::npos) << t.Screen();
  for (int i = 0; i < 3; ++i) {
    t.Await("ANY KEY SHOWS THE ANSWER");
    if (i > 0) {
      EXPECT_EQ(t.Screen().find("SPEECH"), std::string::npos) << t.Screen();
    }
    t.Keys("Space");
    t.Await("1 - KNEW IT");
    t.Keys("1");
  }
  t.Await("That was the last card for today.");
  t.Keys("Space");
  t.Await("S T U D Y   E N D E D");
  t.Keys("Space");
  EXPECT_EQ(t.AwaitExit(), "0");
  std::string log = d.Read(study::ReviewLogName);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
}

}  // namespace
}  // namespace kestrane::scenarios
