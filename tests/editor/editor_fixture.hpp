// Small PAK fixtures and helpers shared by the editor's tests.
#pragma once

#include <string>
#include <vector>

#include "console/keys.hpp"
#include "kit/cards.hpp"
#include "testkit.hpp"

namespace kestrane::editor::testing {

using testkit::Card;
using testkit::PakOf;

inline std::vector<pak::ScriptureCard> ThreeCards() {
  return {Card("JOHN 3:16", {"For God so loved the world,", "that he gave his only Son,"}),
          Card("ROMANS 3:23", {"for all have sinned", "and fall short of the glory of God"}),
          Card("PSALM 119:11",
               {"I have stored up your word in my heart,", "that I might not sin against you."})};
}

// The *.PAK files left in the data directory.
inline std::vector<std::string> PakFiles(const testkit::Bench& b) {
  std::vector<std::string> out;
  for (const auto& e : b.hp.files.List("*.PAK")) out.push_back(e.name);
  return out;
}

// Types one whole card into the entry screen: each line followed by Enter,
// except a reference of 15 characters, which finishes the field by itself.
inline void TypeCard(console::HeadlessPlatform& hp, const pak::ScriptureCard& card) {
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  std::string ref = trimmed(card.reference);
  hp.Type(ref.size() == 15 ? ref : ref + "\r");
  for (const auto& line : card.lines) {
    std::string l = trimmed(line);
    hp.Type(l.size() == 70 ? l : l + "\r");
  }
}

inline bool ShowsEditMenu(const testkit::Bench& b) {
  return b.Text(4, 33, 17) == "E D I T   M E N U" && b.Text(25, 32, 20) == "Press Your Selection";
}

}  // namespace kestrane::editor::testing
