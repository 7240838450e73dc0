#include "pak/cards.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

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

namespace {

// Calls `take(reference, record)` for each record of PAK bytes that is a card
// (a blank record is none), each reference once (its first record), in
// order; the reference trimmed and in UTF-8. Returns the count of cards.
template <class Take>
std::size_t ForEachCardRecord(std::string_view bytes, Take take) {
  const std::uint64_t count = pak::RecordCountForLength(bytes.size());
  const pak::ScriptureCard blank;
  // The references kept first, then each checked against those before it.
  std::vector<std::string> refs;
  std::vector<std::string_view> records;
  refs.reserve(count);
  records.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    auto record = bytes.substr(std::min<std::size_t>(bytes.size(), i * pak::RecordLength));
    std::string_view ref =
        record.substr(0, std::min<std::size_t>(record.size(), pak::ReferenceLength));
    const std::size_t kept = ref.find_last_not_of(' ');
    // A short last record (one of half a record or more) reads as padded
    // with blanks.
    if (kept == std::string_view::npos && pak::DecodeRecord(record) == blank) continue;
    ref = ref.substr(0, kept == std::string_view::npos ? 0 : kept + 1);
    // Printable ASCII is the same in UTF-8.
    const bool ascii =
        std::all_of(ref.begin(), ref.end(), [](char c) { return c >= ' ' && c < 127; });
    refs.push_back(ascii ? std::string(ref) : console::Cp437ToUtf8(ref));
    records.push_back(record);
  }
  // A repeated reference found by sorting (first record first), not by a
  // set that allocates for each.
  std::vector<std::uint32_t> order(refs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int c = refs[a].compare(refs[b]);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<bool> repeated(refs.size());
  for (std::size_t k = 1; k < order.size(); ++k)
    if (refs[order[k]] == refs[order[k - 1]]) repeated[order[k]] = true;
  std::size_t cards = 0;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (repeated[i]) continue;
    take(refs[i], records[i]);
    ++cards;
  }
  return cards;
}

// Room for `more` cards in `out`, grown as a vector grows.
template <class Card>
void MakeRoom(std::vector<Card>& out, std::uint64_t more) {
  if (out.capacity() < out.size() + more)
    out.reserve(std::max<std::size_t>(2 * out.capacity(), out.size() + more));
}

}  // namespace

void AppendCardsOfPak(const std::string& pakName, std::string_view bytes, bool withText,
                      std::vector<StudyCard>& out) {
  const std::string key = PakKey(pakName);
  // Without the text, a card's strings are empty: copies of it allocate nothing.
  pak::ScriptureCard none;
  none.reference = std::string();
  for (auto& line : none.lines) line = std::string();
  std::vector<StudyCard> second;
  const std::uint64_t count = pak::RecordCountForLength(bytes.size());
  MakeRoom(out, 2 * count);
  second.reserve(count);
  ForEachCardRecord(bytes, [&](const std::string& ref, std::string_view record) {
    pak::ScriptureCard card = withText ? pak::DecodeRecord(record) : none;
    out.push_back({key, ref, card, Way::ReferenceToVerse});
    second.push_back({key, ref, std::move(card), Way::VerseToReference});
  });
  // Each verse's first way before any second way: new cards come verse by verse.
  out.insert(out.end(), std::make_move_iterator(second.begin()),
             std::make_move_iterator(second.end()));
}

void AppendCardKeysOfPak(const std::string& pakName, std::string_view bytes,
                         std::vector<CardKey>& out) {
  const std::string key = PakKey(pakName);
  MakeRoom(out, 2 * pak::RecordCountForLength(bytes.size()));
  const std::size_t first = out.size();
  const std::size_t cards = ForEachCardRecord(bytes, [&](const std::string& ref, std::string_view) {
    out.push_back({key, ref, Way::ReferenceToVerse});
  });
  // The second ways after the first, in the same order (as AppendCardsOfPak).
  for (std::size_t i = 0; i < cards; ++i)
    out.push_back({key, out[first + i].reference, Way::VerseToReference});
}

}  // namespace kestrane::pak
