// The books and chapters of the Bible, and where a card's reference lies in
// them, through the SWORD library's versification and reference parser.
#include <listkey.h>
#include <versekey.h>
#include <versificationmgr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "text/engine_parts.hpp"

namespace kestrane::text {

namespace {

// Every card is placed in one versification, so one verse is one cell
// whatever Bible its text came from.
const sword::VersificationMgr::System* Versification() {
  return sword::VersificationMgr::getSystemVersificationMgr()->getVersificationSystem("KJV");
}

// True when a book's name comes before the first number: "23:1" alone
// would otherwise be read as Genesis 23:1.
bool NamesABook(std::string_view reference) {
  for (char c : reference) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
    if (std::isdigit(static_cast<unsigned char>(c)) || c == ' ') continue;
    return false;
  }
  return false;
}

}  // namespace

std::vector<BibleBook> BibleBooks() {
  std::vector<BibleBook> books;
  const auto* v11n = Versification();
  if (!v11n) return books;
  for (int i = 0; i < v11n->getBookCount(); ++i) {
    const auto* book = v11n->getBook(i);
    BibleBook b;
    b.name = book->getOSISName();
    // "1Cor" -> "1 Cor", as the import writes it.
    if (b.name.size() > 1 && std::isdigit(static_cast<unsigned char>(b.name[0])))
      b.name.insert(1, " ");
    for (int c = 1; c <= book->getChapterMax(); ++c)
      b.chapterVerses.push_back(book->getVerseMax(c));
    books.push_back(std::move(b));
  }
  return books;
}

std::vector<ChapterSpan> ReferenceSpans(std::string_view reference) {
  std::vector<ChapterSpan> spans;
  const auto* v11n = Versification();
  // A card's reference is 15 columns; anything far longer is no reference.
  if (!v11n || reference.size() > 64 || !NamesABook(reference)) return spans;
  sword::VerseKey parser("Gen 1:1", nullptr, "KJV");
  parser.setAutoNormalize(false);  // so that a chapter past the end is seen
  sword::ListKey list = parser.parseVerseList(std::string(reference).c_str(), "Gen 1:1", true);
  for (int i = 0; i < list.getCount(); ++i) {
    auto* element = dynamic_cast<sword::VerseKey*>(list.getElement(i));
    if (!element) continue;
    // The bounds come back in one shared key: each read at once.
    auto read = [&](bool upper) {
      const sword::VerseKey& k = !element->isBoundSet() ? *element
                                 : upper                ? element->getUpperBound()
                                                        : element->getLowerBound();
      return std::array<int, 3>{v11n->getBookNumberByOSISName(k.getOSISBookName()) - 1,
                                k.getChapter(), k.getVerse()};
    };
    std::array<int, 3> low = read(false), high = read(true);
    if (low[0] < 0 || low[0] >= v11n->getBookCount()) continue;
    const auto* book = v11n->getBook(low[0]);
    if (low[1] < 1 || low[1] > book->getChapterMax()) return {};
    if (high[0] != low[0])
      high = {low[0], book->getChapterMax(), book->getVerseMax(book->getChapterMax())};
    high[1] = std::min(high[1], book->getChapterMax());
    for (int c = low[1]; c <= high[1]; ++c) {
      int most = book->getVerseMax(c);
      int first = c == low[1] ? std::max(1, low[2]) : 1;
      int last = c == high[1] ? std::min(std::max(high[2], first), most) : most;
      if (first > most) return {};
      spans.push_back({low[0], c, first, last});
    }
  }
  return spans;
}

}  // namespace kestrane::text
