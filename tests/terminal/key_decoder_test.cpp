#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.hpp"

namespace kestrane::terminal {
namespace {

using namespace std::chrono_literals;
namespace key = console::key;
using Keys = std::vector<std::string>;

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

std::string Hex(const Keys& keys) {
  std::string out;
  for (const auto& k : keys) out += "[" + Hex(k) + "]";
  return out;
}

std::string Hex(const std::vector<console::Key>& keys) {
  std::string out;
  for (const auto& k : keys) out += "[" + Hex(k.code) + "]";
  return out;
}

std::vector<bool> PastedFlags(const std::vector<console::Key>& keys) {
  std::vector<bool> out;
  for (const auto& k : keys) out.push_back(k.pasted);
  return out;
}

// `whole` arriving in two reads, the first of `cut` bytes: what the decoder
// left unused of the first goes in front of the second, and the paste state
// carries over. The keys of both, and the state after the second.
DecodedKeys InTwoReads(const std::string& whole, std::size_t cut) {
  std::string pending = whole.substr(0, cut);
  DecodedKeys first = DecodeKeys(pending, 0ms);
  pending.erase(0, first.consumed);
  pending += whole.substr(cut);
  DecodedKeys second = DecodeKeys(pending, 0ms, {}, first.paste);
  first.keys.insert(first.keys.end(), second.keys.begin(), second.keys.end());
  first.consumed += second.consumed;
  first.paste = second.paste;
  return first;
}

struct Case {
  const char* terminal;
  std::string bytes;
  Keys keys;
};

// What common terminals send for the keys the program knows, and for keys it
// must not mistake for them.
const std::vector<Case> kSequences = {
    // xterm, normal and application cursor mode
    {"xterm", "\x1b[A", {key::Up}},
    {"xterm", "\x1b[B", {key::Down}},
    {"xterm", "\x1b[C", {key::Right}},
    {"xterm", "\x1b[D", {key::Left}},
    {"xterm", "\x1bOA", {key::Up}},
    {"xterm", "\x1bOD", {key::Left}},
    {"xterm", "\x1b[H", {key::Home}},
    {"xterm", "\x1b[F", {key::End}},
    {"xterm", "\x1bOH", {key::Home}},
    {"xterm", "\x1bOF", {key::End}},
    {"xterm", "\x1b[5~", {key::PgUp}},
    {"xterm", "\x1b[6~", {key::PgDn}},
    {"xterm", "\x1b[3~", {key::Delete}},
    {"xterm", "\x1bOP", {key::F(1)}},
    {"xterm", "\x1bOQ", {key::F(2)}},
    {"xterm", "\x1bOR", {key::F(3)}},
    {"xterm", "\x1bOS", {key::F(4)}},
    {"xterm", "\x1b[15~", {key::F(5)}},
    {"xterm", "\x1b[17~", {key::F(6)}},
    {"xterm", "\x1b[18~", {key::F(7)}},
    {"xterm", "\x1b[19~", {key::F(8)}},
    {"xterm", "\x1b[20~", {key::F(9)}},
    {"xterm", "\x1b[21~", {key::F(10)}},
    {"xterm keypad Enter", "\x1bOM", {key::Enter}},
    {"xterm keypad 7", "\x1bOw", {"7"}},
    // modified keys were other scan codes: dropped, never taken as plain keys
    {"xterm Shift-F1", "\x1b[1;2P", {}},
    {"xterm Ctrl-Up", "\x1b[1;5A", {}},
    {"xterm Shift-PgDn", "\x1b[6;2~", {}},
    {"xterm F11", "\x1b[23~", {}},
    {"xterm mouse report", "\x1b[<0;10;5M", {}},
    {"xterm bracketed paste", "\x1b[200~ab\x1b[201~", {"a", "b"}},
    // VT220 and rxvt
    {"vt220", "\x1b[11~", {key::F(1)}},
    {"vt220", "\x1b[14~", {key::F(4)}},
    {"vt220", "\x1b[1~", {key::Home}},
    {"vt220", "\x1b[4~", {key::End}},
    {"vt220 Insert", "\x1b[2~", {key::Extended('R')}},
    {"rxvt", "\x1b[7~", {key::Home}},
    {"rxvt", "\x1b[8~", {key::End}},
    {"rxvt Shift-Insert", "\x1b[2$", {}},
    {"rxvt Ctrl-F1", "\x1b[11^", {}},
    {"rxvt Shift-Up", "\x1b[a", {}},
    // Linux console
    {"linux", "\x1b[[A", {key::F(1)}},
    {"linux", "\x1b[[E", {key::F(5)}},
    {"linux", "\x1b[1~", {key::Home}},
    {"linux", "\x1b[6~", {key::PgDn}},
    // single bytes
    {"Backspace as DEL", "\x7f", {key::Backspace}},
    {"Backspace as BS", "\b", {key::Backspace}},
    {"Enter as CR", "\r", {key::Enter}},
    {"Enter as LF", "\n", {key::Enter}},
    {"Ctrl-C in raw mode", "\x03", {key::CtrlC}},
    {"Tab", "\t", {"\t"}},
    {"Ctrl-Space", std::string(1, '\0'), {}},
    {"letters", "a7Z", {"a", "7", "Z"}},
    // UTF-8 to CP437
    {"e acute", "\xc3\xa9", {"\x82"}},
    {"box corner", "\xe2\x94\x8c", {"\xda"}},
    {"no CP437 form (euro)", "\xe2\x82\xac", {}},
    {"no CP437 form (emoji)", "\xf0\x9f\x98\x80", {}},
    {"stray continuation byte", "\x80x", {"x"}},
    // Esc with something after it that is not a sequence
    {"Esc then letter", "\x1bq", {key::Esc, "q"}},
    {"Esc Esc", "\x1b\x1b[A", {key::Esc, key::Up}},
    {"Esc then Enter", "\x1b\r", {key::Esc, key::Enter}},
};

TEST(DecodeKeys, SequencesOfCommonTerminals) {
  for (const auto& c : kSequences) {
    auto d = DecodeKeys(c.bytes, 0ms);
    EXPECT_EQ(Hex(d.keys), Hex(c.keys)) << c.terminal << ": " << Hex(c.bytes);
    EXPECT_EQ(d.consumed, c.bytes.size()) << c.terminal << ": " << Hex(c.bytes);
  }
}

TEST(DecodeKeys, BackToBackSequencesStayApart) {
  std::string bytes;
  Keys keys;
  for (const auto& c : kSequences) {
    // A trailing lone Esc would swallow the next sequence's introducer.
    if (c.bytes.back() == '\x1b') continue;
    bytes += c.bytes;
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  }
  auto d = DecodeKeys(bytes, 0ms);
  EXPECT_EQ(Hex(d.keys), Hex(keys));
  EXPECT_EQ(d.consumed, bytes.size());
}

// An unfinished sequence waits for its rest while the escape time lasts and
// is decided as it stands once it has passed.
TEST(DecodeKeys, UnfinishedSequencesWaitForTheEscapeTime) {
  struct Timed {
    const char* what;
    std::string bytes;
    Keys early;  // keys decided at once
    std::size_t earlyConsumed;
    Keys late;  // all keys once the escape time has passed
  };
  const std::vector<Timed> cases = {
      {"bare Esc", "\x1b", {}, 0, {key::Esc}},
      {"Esc [", "\x1b[", {}, 0, {key::Esc, "["}},
      {"half of F5", "\x1b[15", {}, 0, {key::Esc, "[", "1", "5"}},
      {"Esc O", "\x1bO", {}, 0, {key::Esc, "O"}},
      {"linux F-key start", "\x1b[[", {}, 0, {key::Esc, "[", "["}},
      {"key, then bare Esc", "a\x1b", {"a"}, 1, {"a", key::Esc}},
      {"half of e acute", "x\xc3", {"x"}, 1, {"x"}},
  };
  for (const auto& c : cases) {
    auto early = DecodeKeys(c.bytes, EscapeTimeout - 1ms);
    EXPECT_EQ(Hex(early.keys), Hex(c.early)) << c.what;
    EXPECT_EQ(early.consumed, c.earlyConsumed) << c.what;
    auto late = DecodeKeys(c.bytes, EscapeTimeout);
    EXPECT_EQ(Hex(late.keys), Hex(c.late)) << c.what;
    EXPECT_EQ(late.consumed, c.bytes.size()) << c.what;
  }
}

TEST(DecodeKeys, ASequenceSplitAcrossReadsIsOneKey) {
  const std::string whole = "\x1b[21~\xc3\xa9";
  for (std::size_t cut = 1; cut < whole.size(); ++cut)
    EXPECT_EQ(Hex(InTwoReads(whole, cut).keys), Hex(Keys{key::F(10), "\x82"}))
        << "cut after " << cut;
}

TEST(DecodeKeys, TheTerminalsOwnSequencesComeFirst) {
  const std::vector<KeySequence> described = {{"\x1bp", key::F(1)}, {"\x1b[25~", key::F(9)}};
  struct Described {
    std::string bytes;
    std::chrono::milliseconds idle;
    Keys keys;
    std::size_t consumed;
  };
  const std::vector<Described> cases = {
      {"\x1bp", 0ms, {key::F(1)}, 2}, {"\x1b[25~", 0ms, {key::F(9)}, 5},
      {"\x1b[A", 0ms, {key::Up}, 3},  // built-in forms still known
      {"\x1b", 0ms, {}, 0},           {"\x1bq", 0ms, {key::Esc, "q"}, 2},
  };
  for (const auto& c : cases) {
    auto d = DecodeKeys(c.bytes, c.idle, described);
    EXPECT_EQ(Hex(d.keys), Hex(c.keys)) << Hex(c.bytes);
    EXPECT_EQ(d.consumed, c.consumed) << Hex(c.bytes);
  }
}

TEST(DecodeKeys, GarbageNeverStallsTheInput) {
  // An endless parameter run is not a sequence: the Esc is taken as typed.
  std::string bytes = "\x1b[" + std::string(100, '1');
  auto d = DecodeKeys(bytes, 0ms);
  ASSERT_FALSE(d.keys.empty());
  EXPECT_EQ(d.keys.front().code, key::Esc);
  EXPECT_EQ(d.consumed, bytes.size());
}

// Bracketed paste: what comes between ESC [ 200 ~ and ESC [ 201 ~ is text,
// marked as pasted, and can never be a key that commands the program.
TEST(DecodeKeys, BracketedPasteIsTextMarkedAsPasted) {
  struct Pasted {
    const char* what;
    std::string bytes;
    Keys keys;
    std::vector<bool> pasted;
    PasteState after = PasteState::Off;
  };
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  const std::vector<Pasted> cases = {
      {"plain text", start + "Yn" + end, {"Y", "n"}, {true, true}},
      {"typed around it", "a" + start + "b" + end + "c", {"a", "b", "c"}, {false, true, false}},
      {"line ends, CR LF once",
       start + "a\r\nb\nc\r" + end,
       {"a", key::Enter, "b", key::Enter, "c", key::Enter},
       {true, true, true, true, true, true}},
      {"controls and keys dropped", start + "\x03\x1b[A\x1bOP\t\x7f\x1b[11~x" + end, {"x"}, {true}},
      {"UTF-8 becomes CP437", start + "\xc3\xa9" + end, {"\x82"}, {true}},
      {"a heart is no Ctrl-C", start + "\xe2\x99\xa5x" + end, {"x"}, {true}},
      {"a start inside a paste", start + "a" + start + "b" + end, {"a", "b"}, {true, true}},
      {"a stray end is nothing", end + "q", {"q"}, {false}},
      {"no end yet", start + "ab", {"a", "b"}, {true, true}, PasteState::On},
      {"cut after CR", start + "a\r", {"a", key::Enter}, {true, true}, PasteState::AfterCr},
  };
  for (const auto& c : cases) {
    auto d = DecodeKeys(c.bytes, 0ms);
    EXPECT_EQ(Hex(d.keys), Hex(c.keys)) << c.what;
    EXPECT_EQ(PastedFlags(d.keys), c.pasted) << c.what;
    EXPECT_EQ(d.consumed, c.bytes.size()) << c.what;
    EXPECT_EQ(d.paste, c.after) << c.what;
  }
}

// A paste arrives in many reads; the state carries over, the end marker may
// be split anywhere, and a line feed after a CR in the last read is no
// second Enter.
TEST(DecodeKeys, APasteSplitAcrossReadsStaysOnePaste) {
  const std::string whole = "\x1b[200~ab\r\ncd\x1b[201~Y";
  for (std::size_t cut = 1; cut < whole.size(); ++cut) {
    auto got = InTwoReads(whole, cut);
    EXPECT_EQ(Hex(got.keys), Hex(Keys{"a", "b", key::Enter, "c", "d", "Y"})) << "cut after " << cut;
    EXPECT_EQ(PastedFlags(got.keys), (std::vector<bool>{true, true, true, true, true, false}))
        << "cut after " << cut;
    EXPECT_EQ(got.paste, PasteState::Off) << "cut after " << cut;
  }
}

}  // namespace
}  // namespace kestrane::terminal
