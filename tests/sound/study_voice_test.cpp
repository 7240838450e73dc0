// Speech in whole study sessions on the headless console: what is said at
// each question and answer, F2 and R, the echo's pause, and a session with
// no sound device that studies on in silence.
#include "sound/study_voice.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "recall/recall_fixture.hpp"
#include "recall/session.hpp"
#include "study/study_fixture.hpp"

namespace kestrane::sound {
namespace {

using study::testing::StudyBench;
using study::testing::Wait;

// An engine that says every text as a second of samples, and keeps it.
std::vector<std::string> said;
const speech::Engine& Recorder() {
  static const speech::Engine engine{
      [] { return 1000; },
      [](const speech::SpeakOptions&, std::string_view text, const speech::SampleSink& sink) {
        said.emplace_back(text);
        std::vector<std::int16_t> second(1000, 0);
        sink(second.data(), second.size());
        return std::optional<std::string>();
      },
      nullptr, nullptr, nullptr};
  return engine;
}

void WriteCards(StudyBench& b) {
  b.dir.Write("P.PAK", pak::EncodeRecord(testkit::Verse("Ps 23:1", testkit::Psalm23_1)) +
                           pak::EncodeRecord(testkit::Verse("John 11:35", "Jesus wept.")));
}

struct Spoken {
  StudyBench b;
  Narrator* narrator = nullptr;
  std::unique_ptr<StudyVoice> voice;

  explicit Spoken(ListenOptions o) {
    said.clear();
    WriteCards(b);
    auto n = std::make_unique<Narrator>(Recorder(), std::make_unique<MemoryOutput>());
    narrator = n.get();
    voice = std::make_unique<StudyVoice>(b.con, o, std::move(n), "");
  }
  study::SessionSummary Run(bool recall = false) {
    auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
    recall::RecallOptions r;
    r.wanted = recall;
    auto s = recall::MakeSession(b.con, cards.value().cards, study::OptionsFor(b.hp.files, {}), r);
    s->SetSpeech(voice.get());
    return b.Run(*s);
  }
};

// Each question said, then each answer: a reference as words, a verse as
// written. R says it again; F2 switches speech off and the prompt says so.
TEST(StudyVoice, ListenSaysTheQuestionThenTheAnswer) {
  ListenOptions o;
  o.kind = ListenOptions::Listen;
  Spoken s(o);
  int questionWaits = 0;
  std::vector<std::string> labels;
  s.b.respond = [&](Wait w, const console::Screen& screen) -> std::string {
    s.narrator->Wait();  // each line spoken to its end before the next key
    if (w == Wait::Question) {
      labels.push_back(testkit::TextOf(screen, 20, 15, 40));
      switch (++questionWaits) {
        case 1:
          return "R";  // the first card's question again, then its answer
        case 3:
          return console::key::F(2);  // the second card's question, then off
        default:
          return " ";
      }
    }
    return w == Wait::Answer ? "1" : "x";
  };
  // Two cards: a verse's two ways are never asked on the same day.
  auto summary = s.Run();
  EXPECT_EQ(summary.reviewed, 2);
  ASSERT_EQ(said.size(), 4u) << ::testing::PrintToString(said);
  EXPECT_EQ(said[0], "Psalm twenty three one");
  EXPECT_EQ(said[1], "Psalm twenty three one");  // R
  EXPECT_EQ(said[2], testkit::Psalm23_1);
  EXPECT_NE(labels[0].find("F2 - SPEECH OFF   R - AGAIN"), std::string::npos) << labels[0];
  ASSERT_GE(labels.size(), 4u);
  EXPECT_NE(labels[3].find("F2 - SPEECH ON"), std::string::npos) << labels[3];
}

// Echo: the verse said, then a wait of its length (a second here) times
// --pause, and the answer with no key pressed.
TEST(StudyVoice, EchoWaitsTheSpokenLengthTimesThePause) {
  ListenOptions o;
  o.kind = ListenOptions::Echo;
  o.pause = 0.3;
  Spoken s(o);
  int questionWaits = 0;
  s.b.respond = [&](Wait w, const console::Screen&) -> std::string {
    if (w == Wait::Question) ++questionWaits;
    return w == Wait::Answer ? "1" : "x";
  };
  const auto start = std::chrono::steady_clock::now();
  auto summary = s.Run();
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(summary.reviewed, 2);
  EXPECT_EQ(questionWaits, 0);  // no question waited for a key
  EXPECT_EQ(said, (std::vector<std::string>{testkit::Psalm23_1, "Jesus wept."}));
  EXPECT_GE(took, 2 * 0.3 - 0.05);
  EXPECT_EQ(s.b.LogLines().size(), 2u);
}

// No sound device: one line on the first question says speech is off, the
// session studies on, every grade is kept, and F2 keeps its own meaning.
TEST(StudyVoice, NoDeviceSaysSpeechIsOffOnceAndStudiesOn) {
  struct Case {
    bool recall, inOrder;
    int row;  // of the notice: a passage's cue takes row 16
  };
  for (auto [recall, inOrder, row] :
       std::vector<Case>{{false, false, 16}, {true, false, 16}, {true, true, 5}}) {
    StudyBench b;
    WriteCards(b);
    ListenOptions o;
    o.kind = ListenOptions::Listen;
    StudyVoice voice(b.con, o, nullptr, "NO SOUND DEVICE");
    std::vector<std::string> notices;
    const int noticeRow = row;  // a structured binding, which a lambda may not name
    b.respond = [&](Wait w, const console::Screen& screen) -> std::string {
      if (w == Wait::Question) {
        notices.push_back(testkit::TextOf(screen, noticeRow, 4, 40));
        return "x";
      }
      return w == Wait::Answer ? "1" : "x";
    };
    auto cards = study::LoadStudyCards(b.hp.files, {}, "study");
    recall::RecallOptions r;
    r.wanted = recall;
    r.inOrder = inOrder;
    auto session =
        recall::MakeSession(b.con, cards.value().cards, study::OptionsFor(b.hp.files, {}), r);
    session->SetSpeech(&voice);
    auto summary = b.Run(*session);
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices[0].substr(0, 30), "SPEECH IS OFF: NO SOUND DEVICE") << recall;
    for (std::size_t i = 1; i < notices.size(); ++i)
      EXPECT_EQ(notices[i].find("SPEECH"), std::string::npos) << i << ": " << notices[i];
    EXPECT_EQ(summary.reviewed, static_cast<int>(notices.size()));
    EXPECT_EQ(b.LogLines().size(), notices.size());
  }
}

}  // namespace
}  // namespace kestrane::sound
