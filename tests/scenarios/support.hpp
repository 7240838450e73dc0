// What the scenario, fault and kill tests share: cards and PAK bytes, the
// whole-line check of a score log, files read back, and the waits that fail
// with the screen in the message.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/cards.hpp"
#include "pty.hpp"

namespace kestrane::scenarios {

using testkit::Card;
using testkit::NumberedCards;
using testkit::PakOf;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Sample(const std::string& name) {
  return ReadFile(std::string(KESTRANE_SOURCE_DIR) + "/samples/" + name);
}

inline std::vector<pak::ScriptureCard> CardsOf(const std::string& pakBytes) {
  std::vector<pak::ScriptureCard> out;
  for (std::size_t at = 0; at < pakBytes.size(); at += pak::RecordLength)
    out.push_back(pak::DecodeRecord(std::string_view(pakBytes).substr(at, pak::RecordLength)));
  return out;
}

// The names in a directory, sorted, each with its kind: "NAME" for a file,
// "NAME/" for a directory, "NAME|" for a FIFO, "NAME@" for a link.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    auto s = e.symlink_status();
    std::string name = e.path().filename().string();
    if (std::filesystem::is_symlink(s))
      name += "@";
    else if (std::filesystem::is_directory(s))
      name += "/";
    else if (std::filesystem::is_fifo(s))
      name += "|";
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One score log line as the program writes it.
inline std::string ScoreLine(const std::string& date, const std::string& time,
                             const std::string& name, const std::string& mode, long num,
                             long score) {
  return "\"" + date + "\",\"" + time + "\",\"" + name + "\",\"" + mode + "\"," +
         std::to_string(num) + "," + std::to_string(score) + "\r\n";
}

// The score lines of `log`, each whole; anything else throws. With `cut`
// given, a line a kill cut short is counted there instead: one the next
// writer closed with a tab (which the readers skip as damaged), or the
// unended last line. Either way it is never glued to the line after it.
inline std::vector<std::string> WholeScoreLines(const std::string& log,
                                                std::size_t* cut = nullptr) {
  static const std::regex line(
      R"RE("\d\d-\d\d-\d{4}","\d\d:\d\d:\d\d","[^"\r\n]*","(R--V|V--R)",\d+,\d+)RE");
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < log.size()) {
    auto end = log.find("\r\n", at);
    if (end == std::string::npos) {
      if (!cut)
        throw std::runtime_error("a cut line at byte " + std::to_string(at) + ": " +
                                 log.substr(at));
      ++*cut;
      break;
    }
    std::string text = log.substr(at, end - at);
    at = end + 2;
    if (cut && !text.empty() && text.back() == '\t') {
      ++*cut;
      continue;
    }
    if (!std::regex_match(text, line))
      throw std::runtime_error("not a score line at byte " + std::to_string(at) + ": " + text);
    out.push_back(text);
  }
  return out;
}

// Waits for a text and lets the screen finish drawing; on a timeout the
// error carries the screen.
inline void Await(PtyProgram& p, std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (!p.WaitForText(text, limit))
    throw std::runtime_error("waited in vain for \"" + std::string(text) + "\" on:\n" +
                             p.screen().Dump());
  p.Settle();
}

// Waits for a text without waiting for the rest of the screen: for the
// journeys that only need to know where the program is.
inline void Until(PtyProgram& p, std::string_view text,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  if (!p.WaitForText(text, limit))
    throw std::runtime_error("waited in vain for \"" + std::string(text) + "\" on:\n" +
                             p.screen().Dump());
}

// The keys that type a card into the entry screen: each field's text, and
// Enter unless the text fills the field (a full field ends by itself).
inline std::string CardKeys(const pak::ScriptureCard& c) {
  auto field = [](std::string text, std::size_t length) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.size() >= length ? text.substr(0, length) : text + "\r";
  };
  std::string keys = field(c.reference, pak::ReferenceLength);
  for (const auto& l : c.lines) keys += field(l, pak::LineLength);
  return keys;
}

// A whole text's trailing blanks dropped, for comparing screen rows.
inline std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

}  // namespace kestrane::scenarios
