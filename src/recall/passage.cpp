#include "recall/passage.hpp"

#include <cstdlib>

#include "console/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::recall {

namespace {

bool Count(const std::string& text, int most, int& value) {
  if (text.empty() || text.size() > 6) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (!end || *end != '\0' || v < 0 || v > most) return false;
  value = static_cast<int>(v);
  return true;
}

}  // namespace

std::string TakePassageArgs(std::vector<std::string>& args, RecallOptions& out) {
  std::vector<std::string> rest;
  bool context = false, perDay = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      rest.insert(rest.end(), args.begin() + static_cast<long>(i), args.end());
      break;
    }
    if (a == "--passage") {
      out.passage = out.wanted = true;
      continue;
    }
    if (a == "--weak") {
      out.weak = out.wanted = true;
      continue;
    }
    std::string name = a.substr(0, a.find('='));
    if (name != "--context" && name != "--per-day") {
      rest.push_back(a);
      continue;
    }
    std::string value;
    if (name.size() < a.size())
      value = a.substr(name.size() + 1);
    else if (i + 1 < args.size())
      value = args[++i];
    else
      return name + " needs a value";
    if (name == "--context") {
      context = true;
      if (!Count(value, MaxContext, out.context))
        return "--context takes 0 to " + std::to_string(MaxContext) + " verses, not " + value;
    } else {
      perDay = true;
      if (!Count(value, 100000, out.perDay) || out.perDay == 0)
        return "--per-day takes a whole number of cards from 1, not " + value;
    }
  }
  if ((context || perDay) && !out.passage)
    return std::string(context ? "--context" : "--per-day") + " is for --passage";
  if (out.passage && out.inOrder) return "--passage and --in-order cannot be used together";
  if (out.weak && (out.passage || out.inOrder))
    return std::string("--weak and ") + (out.passage ? "--passage" : "--in-order") +
           " cannot be used together";
  // Weak words are typed: first letters unless whole words were asked for.
  if (out.weak && out.way == AnswerWay::Said) out.way = AnswerWay::FirstLetters;
  args = std::move(rest);
  return {};
}

void DrawPassageContext(console::Console& con, const std::vector<const study::StudyCard*>& before,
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
    std::size_t room = 70 - head.size();
    if (text.size() > room) text = "..." + text.substr(text.size() - (room - 3));
    con.MoveCursor(row++, 6);
    con.PutText(pak::Fit(head + text, 70));
  }
}

}  // namespace kestrane::recall
