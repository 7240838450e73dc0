/*
 * Reads the passage and weak-word options into RecallOptions and draws the verses that lead up to
 * the one asked. ReadPassageOptions relies on `inOrder` and `way` being set already, as it checks
 * its own options against them.
 */
#include "recall/passage.hpp"

#include <cstdlib>

#include "base/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::recall {

namespace {

bool Count(const std::string& text, int most, int& value) {
  // Six characters at most keep the number well within a long, so strtol cannot overflow.
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // `end` must reach the end of the text, so "3x" is refused; `value` is written only on success.
  if (!end || *end != '\0' || v < 0 || v > most) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

console::Expected<void> ReadPassageOptions(const console::Args& args, RecallOptions& out) {
  bool context = false, perDay = false;
  for (const auto& [name, value] : args.options) {
    if (name == "--passage") {
      out.passage = out.wanted = true;
    } else if (name == "--weak") {
      out.weak = out.wanted = true;
    } else if (name == "--context") {
      context = true;
      if (!Count(value, MaxContext, out.context))
        return console::UsageProblem("--context takes 0 to " + std::to_string(MaxContext) +
                                     " verses, not " + value);
    } else if (name == "--per-day") {
      perDay = true;
      // Count lets 0 through, as --context needs it, so 0 is refused here.
      if (!Count(value, 100000, out.perDay) || out.perDay == 0)
        return console::UsageProblem("--per-day takes a whole number of cards from 1, not " +
                                     value);
    }
  }
  // Checked after the loop, so the options may come in any order.
  if ((context || perDay) && !out.passage)
    return console::UsageProblem(std::string(context ? "--context" : "--per-day") +
                                 " is for --passage");
  if (out.passage && out.inOrder)
    return console::UsageProblem("--passage and --in-order cannot be used together");
  if (out.weak && (out.passage || out.inOrder))
    return console::UsageProblem(std::string("--weak and ") +
                                 (out.passage ? "--passage" : "--in-order") +
                                 " cannot be used together");
  // Weak words are typed: first letters unless whole words were asked for.
  if (out.weak && out.way == AnswerWay::Said) out.way = AnswerWay::FirstLetters;
  return {};
}

void DrawPassageContext(console::Screen& con, const std::vector<const study::StudyCard*>& before,
                        int row) {
  con.SetColors(11, 1);
  if (before.empty()) {
    con.MoveCursor(row, 6);
    con.PutText(pak::Fit("THE PASSAGE BEGINS HERE", 70));
    return;
  }
  for (const study::StudyCard* c : before) {
    std::string text;
    for (const auto& l : c->card.lines) {
      std::string t = console::TrimEnd(l);
      if (t.empty()) continue;
      if (!text.empty()) text += ' ';
      text += t;
    }
    std::string head = console::TrimEnd(c->card.reference) + "  ";
    // A 15-byte reference makes a head of 17 and leaves room for 53 bytes; a longer text then
    // shows "..." and its last 50.
    std::size_t room = 70 - head.size();
    if (text.size() > room) text = "..." + text.substr(text.size() - (room - 3));
    con.MoveCursor(row++, 6);
    con.PutText(pak::Fit(head + text, 70));
  }
}

}  // namespace kestrane::recall
