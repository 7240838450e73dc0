/*
 * Tests the key waits and the two text fields directly through Bench::Call, without the menus.
 * Keys are scripted first; a call that needs more of them is cut off and sets scriptEnded, which
 * is how the tests tell a finished field from one still waiting. EditField takes its place from
 * the cursor and its length from the program state, and leaves its result there, while NameField
 * takes its place as arguments and returns the text.
 */
#include "input/keywait.hpp"

#include <gtest/gtest.h>

#include "console/keys.hpp"
#include "testkit.hpp"

namespace kestrane::input {
namespace {

using console::ToneEvent;
using testkit::Bench;
namespace key = console::key;

// The digit 0 and keys that are no digit all give keyValue 0, so code that must tell them apart
// has to look at typedKey.
TEST(WaitKey, KeyValueIsTheDigitOrZero) {
  struct Case {
    std::string key;
    int value;
  };
  for (const auto& c : {Case{"7", 7}, Case{"0", 0}, Case{"x", 0}, Case{key::Left, 0}}) {
    Bench b;
    b.hp.Keys({c.key});
    b.Call([](Program& p) { WaitKey(p); });
    EXPECT_EQ(b.program.st.typedKey, c.key);
    EXPECT_EQ(b.program.st.keyValue, c.value);
  }
}

// The burst delivers "y" and "n" together. The second call takes "Y", and the third throws the
// waiting "n" away before it waits, so the script ends there. Two finished waits leave two pairs
// of tones, and the unfinished one adds none.
TEST(AwaitKey, FlushesUpperCasesAndClicks) {
  Bench b;
  b.hp.Keys({"a"}).Burst({"y", "n"});
  b.Call([](Program& p) {
    EXPECT_EQ(p.con.PollKey(), "");  // nothing typed yet: at once, no wait
    AwaitKey(p);
    EXPECT_EQ(p.st.LastKey, "A");
    AwaitKey(p);
    EXPECT_EQ(p.st.LastKey, "Y");
    AwaitKey(p);  // "n" was typed ahead and is gone
  });
  EXPECT_TRUE(b.scriptEnded);
  EXPECT_EQ(b.hp.tones, (std::vector<ToneEvent>{{500, 0.51}, {100, 0}, {500, 0.51}, {100, 0}}));
}

// One run of EditField. Keys are strings because a special key may need more than one byte.
struct FieldCase {
  const char* name;
  int length;
  std::vector<std::string> keys;
  std::string text;   // fieldText afterwards
  std::string cells;  // the field's cells afterwards
  int audible;        // Tone(60, 3) count
};
// A failure names the case, not its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class EditFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EditFieldTest, Typing) {
  const FieldCase& c = GetParam();
  Bench b;
  for (const auto& k : c.keys) b.hp.Keys({k});
  b.Call([&](Program& p) {
    // The cursor and fieldLength are the field's inputs and must be set before the call.
    p.con.MoveCursor(5, 4);
    p.st.fieldLength = c.length;
    EditField(p);
  });
  EXPECT_FALSE(b.scriptEnded) << "the field should have finished";
  EXPECT_EQ(b.program.st.fieldText, c.text);
  EXPECT_EQ(b.con.TextAt(5, 4, c.length), c.cells);
  EXPECT_EQ(b.hp.AudibleTones().size(), static_cast<std::size_t>(c.audible));
  EXPECT_EQ(b.Attr(5, 4), testkit::Colors(0, 7));
}

// Makes one key press of each byte, so that the field sees typing and not one long key.
std::vector<std::string> Chars(const std::string& s) {
  std::vector<std::string> out;
  for (char c : s) out.push_back(std::string(1, c));
  return out;
}

// Takes the first list by value, so it can be extended and returned; this appends Enter or other
// special keys to typed text.
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Tones depend on the position of the key: one at the 60th and one each from the 66th on, so 70
// characters give 1 + 5 = 6. Enter pressed after 59 characters is the 60th key and sounds once
// too. Left deletes just as Backspace does, and dots not typed over become blanks when the field
// ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditFieldTest,
    ::testing::Values(
        FieldCase{"EnterOnEmpty", 15, {key::Enter}, "", std::string(15, ' '), 0},
        FieldCase{"FullFieldEndsByItself", 15, Chars("JOHN 3:16 ABCDE"), "JOHN 3:16 ABCDE",
                  "JOHN 3:16 ABCDE", 0},
        FieldCase{"BackspaceFirstIgnored", 5, {key::Backspace, "a", key::Enter}, "a", "a    ", 0},
        FieldCase{"BackspaceShowsTheDotAgain",
                  5,
                  {"a", "b", key::Backspace, key::Left, "c", key::Enter},
                  "c",
                  "c    ",
                  0},
        FieldCase{"ControlAndExtendedKeysIgnored",
                  4,
                  {key::Esc, key::Up, key::F1, "\t", "x", key::Enter},
                  "x",
                  "x   ",
                  0},
        FieldCase{"HighCodesAccepted", 3, {"\x82", "\\", key::Enter}, "\x82\\", "\x82\\ ", 0},
        FieldCase{"TonesAt60AndAfter65", 70, Chars(std::string(70, 'v')), std::string(70, 'v'),
                  std::string(70, 'v'), 6},
        FieldCase{"EnterAt60SoundsThenFinishes", 70,
                  Then(Chars(std::string(59, 'v')), {key::Enter}), std::string(59, 'v'),
                  std::string(59, 'v') + std::string(11, ' '), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// No keys are scripted, so a wait of any kind would set scriptEnded. The old fieldText must
// survive, which means the length is tested before the text is cleared.
TEST(EditField, ZeroLengthReturnsAtOnce) {
  Bench b;
  b.Call([](Program& p) {
    p.st.fieldText = "kept";
    p.st.fieldLength = 0;
    EditField(p);
  });
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(b.program.st.fieldText, "kept");
}

// The single key leaves the field unfinished on purpose: the dots can be seen only before it ends.
// The cursor has moved one cell, from column 4 to 5.
TEST(EditField, DotsWhileTyping) {
  Bench b;
  b.hp.Keys({"a"});
  b.Call([](Program& p) {
    p.con.MoveCursor(5, 4);
    p.st.fieldLength = 6;
    EditField(p);
  });
  EXPECT_EQ(b.con.TextAt(5, 4, 6), "a.....");
  EXPECT_EQ(b.con.CursorColumn(), 5);
}

// Cells are compared over 13 columns even where positions is 12, so the cell after the shorter
// field is checked as well.
struct NameCase {
  const char* name;
  int positions;
  std::vector<std::string> keys;
  std::string text;
  std::string cells;  // 13 cells from the field's start
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class NameFieldTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameFieldTest, Typing) {
  const NameCase& c = GetParam();
  Bench b;
  for (const auto& k : c.keys) b.hp.Keys({k});
  std::string got;
  b.Call([&](Program& p) {
    // The cursor is left at column 49 while the field is asked for at column 32, so the result
    // shows that the field goes by its arguments.
    p.con.MoveCursor(22, 49);
    p.con.PutText("?");
    got = NameField(p, 22, 32, c.positions);
  });
  EXPECT_FALSE(b.scriptEnded);
  EXPECT_EQ(got, c.text);
  EXPECT_EQ(b.con.TextAt(22, 32, 13), c.cells);
  EXPECT_EQ(b.Attr(22, 32), testkit::Colors(4, 7));
  // Checks all tones, not only the audible ones: this field makes no sound for a key, accepted or
  // ignored.
  EXPECT_TRUE(b.hp.tones.empty());
}

// A name ends with Enter or when its last position is filled: "ABCDEFGH.PAK" has 8 + 1 + 3 = 12
// characters and needs no Enter. In "BackspaceRemovesLast", Left and Backspace each take one
// character from "ABC", and "Z" then makes "AZ". Backspace on an empty field is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameFieldTest,
    ::testing::Values(
        NameCase{"Typed", 12, Then(Chars("word.pak"), {key::Enter}), "word.pak", "word.pak     "},
        NameCase{"TwelveEndsByItself", 12, Chars("ABCDEFGH.PAK"), "ABCDEFGH.PAK", "ABCDEFGH.PAK "},
        NameCase{"ThirteenWrittenAfterTheDots", 13, Chars("ABCDEFGHI.PAK"), "ABCDEFGHI.PAK",
                 "ABCDEFGHI.PAK"},
        NameCase{"BackspaceAfterFirstStartsOver",
                 12,
                 {"W", key::Backspace, "X", key::Enter},
                 "X",
                 "X            "},
        NameCase{"BackspaceRemovesLast",
                 12,
                 {"A", "B", "C", key::Left, key::Backspace, "Z", key::Enter},
                 "AZ",
                 "AZ           "},
        NameCase{"EmptyName",
                 12,
                 {key::Backspace, key::Right, key::F(3), key::Enter},
                 "",
                 "             "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrane::input
