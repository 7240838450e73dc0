#include "pak/cards.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>

#include "base/cp437.hpp"
#include "pak/record.hpp"

namespace kestrane::pak {

std::string PakKey(std::string_view fileName) {
  std::size_t slash = fileName.rfind('/');
  std::string name(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
  for (char& ch : name)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return name;
}

std::vector<StudyCard> CardsOfPak(const std::string& pakName, std::string_view bytes,
                                  bool withText) {
  std::vector<StudyCard> out;
  AppendCardsOfPak(pakName, bytes, withText, out);
  return out;
}

void AppendCardsOfPak(const std::string& pakName, std::string_view bytes, bool withText,
                      std::vector<StudyCard>& out) {
  std::set<std::string> seen;
  std::uint64_t count = pak::RecordCountForLength(bytes.size());
  const std::string key = PakKey(pakName);
  const pak::ScriptureCard blank;
  // Without the text, a card's strings are empty: copies of it allocate nothing.
  pak::ScriptureCard none;
  none.reference = std::string();
  for (auto& line : none.lines) line = std::string();
  std::vector<StudyCard> second;
  if (out.capacity() < out.size() + 2 * count)  // grown as a vector grows
    out.reserve(std::max(2 * out.capacity(), out.size() + 2 * count));
  second.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto record = bytes.substr(std::min<std::size_t>(bytes.size(), i * pak::RecordLength));
    std::string ref(record.substr(0, std::min<std::size_t>(record.size(), pak::ReferenceLength)));
    ref.resize(static_cast<std::size_t>(pak::ReferenceLength), ' ');
    const bool blankReference = ref.find_first_not_of(' ') == std::string::npos;
    pak::ScriptureCard card = withText || blankReference ? pak::DecodeRecord(record) : none;
    if (blankReference && card == blank) continue;
    if (!withText) card = none;
    while (!ref.empty() && ref.back() == ' ') ref.pop_back();
    ref = console::Cp437ToUtf8(ref);
    if (!seen.insert(ref).second) continue;
    out.push_back({key, ref, card, Way::ReferenceToVerse});
    second.push_back({key, ref, std::move(card), Way::VerseToReference});
  }
  // Each verse's first way before any second way: new cards come verse by verse.
  out.insert(out.end(), std::make_move_iterator(second.begin()),
             std::make_move_iterator(second.end()));
}

}  // namespace kestrane::pak
