// The engine the commands use, over the modules' C tables: each call turns
// its arguments into C types and gathers the results back into C++ ones on
// this side, so no object of one C++ runtime reaches the other. The Bible
// half loads its module on first use.
#include <exception>
#include <mutex>

#include "text/engine.hpp"
#include "text/module.hpp"
#include "text/module_calls.hpp"

namespace kestrane::text {

namespace {

// Fills in the Engine interface twice: kEngine passes each call on to a loaded module, and
// kAsciiEngine answers alone when the text module cannot be loaded. Load sets gText once and hands
// out kEngine only when that worked, so the text entries use gText without testing it. A kEngine
// call that gathers results puts a Gather on its stack and passes its address as the opaque
// pointer; the module's callbacks fill it before the call returns, and the result is then moved
// out. The Bible entries ask for their table on each call, and their failure does not affect the
// text half.
const kestrane_text_table* gText = nullptr;

// The callbacks below run inside a module's code: nothing may be thrown
// through it, so a failure here (no memory) is noted and reported after.
struct Gather {
  std::string text;
  std::string why;
  // Points at the caller's own vector, so entries are appended to what it already holds, unlike
  // words and folded, which point at locals of the call.
  std::vector<Approximation>* approximated = nullptr;
  std::vector<WordSpan>* words = nullptr;
  std::u32string* folded = nullptr;
  std::vector<BibleModule> bibles;
  std::vector<BibleBook> books;
  std::vector<ChapterSpan> spans;
  // Borrowed from the caller of lookup for the length of that call.
  const std::function<bool(const Verse&)>* each = nullptr;
  // Tested directly by the entries that have no reason to return; they then fall back to the input
  // or to an empty result.
  bool failedHere = false;
};

using Calls = ModuleCalls<Gather>;

// The strings are copied into the Gather here, so the module's pointers need to last only for this
// callback. The order must follow BibleModule's fields: all four are strings, and a swap would
// still compile.
void PutBible(void* to, const kestrane_bible* b) {
  Calls::Guarded(to, [&](Gather& g) {
    g.bibles.push_back({Of(b->name), Of(b->abbreviation), Of(b->description), Of(b->language)});
  });
}

console::Expected<const kestrane_bible_table*> Bible() {
  return BibleTableSource();
}

// The entries are matched to Engine's members by position alone. Neighbours such as
// windows1252ToUtf8 and htmlToText, or isLetter and isDigit, share a signature, so a swapped pair
// would compile and answer wrongly. Each lambda's return type must also be exactly the member's,
// which is why empty results are spelled out with their full type.
const Engine kEngine{
    [](std::string_view utf8, std::string& out, std::vector<Approximation>& approximated) {
      Gather g;
      g.approximated = &approximated;
      int failed = gText->to_cp437(
          utf8.data(), utf8.size(), &g, Calls::PutText,
          [](void* to, const char* o, std::size_t on, const char* r, std::size_t rn) {
            Calls::Guarded(to, [&](Gather& g) {
              g.approximated->push_back({std::string(o, on), std::string(r, rn)});
            });
          },
          Calls::PutWhy);
      auto why = Calls::Outcome(failed, g);
      // On failure `out` keeps what it held before.
      if (!why) out = std::move(g.text);
      return why;
    },
    [](std::string_view bytes) { return gText->is_utf8(bytes.data(), bytes.size()) != 0; },
    [](std::string_view bytes) {
      Gather g;
      gText->windows1252_to_utf8(bytes.data(), bytes.size(), &g, Calls::PutText);
      // There is no way to return a reason here, so when the result could not be gathered the
      // bytes come back as they were given.
      return g.failedHere ? std::string(bytes) : std::move(g.text);
    },
    [](std::string_view html) {
      Gather g;
      gText->html_to_text(html.data(), html.size(), &g, Calls::PutText);
      return g.failedHere ? std::string(html) : std::move(g.text);
    },
    []() {
      auto loaded = Bible();
      if (!loaded) return std::vector<BibleModule>{};
      const kestrane_bible_table* bible = *loaded;
      Gather g;
      bible->bibles(&g, PutBible, Calls::PutWhy);
      return std::move(g.bibles);
    },
    [](std::string_view name) {
      auto loaded = Bible();
      if (!loaded) return std::optional<BibleModule>{};
      const kestrane_bible_table* bible = *loaded;
      Gather g;
      // Zero means that no module has this name. The second test covers a module that was found
      // but could not be stored, since front() on an empty vector is undefined.
      if (bible->find_bible(name.data(), name.size(), &g, PutBible) == 0 || g.bibles.empty())
        return std::optional<BibleModule>{};
      return std::optional<BibleModule>(std::move(g.bibles.front()));
    },
    [](const std::string& module, const std::string& references, bool withText,
       const std::function<bool(const Verse&)>& each) {
      auto loaded = Bible();
      if (!loaded) return std::optional<std::string>(loaded.error().what);
      const kestrane_bible_table* bible = *loaded;
      Gather g;
      g.each = &each;
      int failed = bible->lookup(
          module.data(), module.size(), references.data(), references.size(), withText ? 1 : 0, &g,
          [](void* to, const kestrane_verse* v) {
            // Starts at 0, so if building the verse or calling `each` fails inside Guarded, the
            // module is told to stop, just as when `each` returns false.
            int more = 0;
            Calls::Guarded(to, [&](Gather& g) {
              // Filled by position in the order of Verse's fields; the four numbers in the middle
              // would compile in any order. The verse lives only for this callback, so `each` must
              // copy what it wants to keep.
              Verse verse{Of(v->book), Of(v->book_code),  v->book_index, v->chapter,
                          v->verse,    v->chapter_verses, Of(v->text)};
              more = (*g.each)(verse) ? 1 : 0;
            });
            return more;
          },
          Calls::PutWhy);
      return Calls::Outcome(failed, g);
    },
    [](std::string_view reference) {
      auto loaded = Bible();
      if (!loaded) return std::optional<std::string>{};
      const kestrane_bible_table* bible = *loaded;
      Gather g;
      if (bible->short_reference(reference.data(), reference.size(), &g, Calls::PutText) == 0 ||
          g.failedHere)
        return std::optional<std::string>{};
      return std::optional<std::string>(std::move(g.text));
    },
    [](std::u32string_view text, std::vector<WordSpan>& out) {
      Gather g;
      // Collected in a local so that a failure half-way leaves `out` untouched; on success the
      // list replaces the contents of `out` rather than adding to them.
      std::vector<WordSpan> words;
      g.words = &words;
      int failed = gText->find_words(
          reinterpret_cast<const std::uint32_t*>(text.data()), text.size(), &g,
          [](void* to, int start, int length) {
            Calls::Guarded(to, [&](Gather& g) { g.words->push_back({start, length}); });
          },
          Calls::PutWhy);
      auto why = Calls::Outcome(failed, g);
      if (!why) out = std::move(words);
      return why;
    },
    [](std::u32string_view text, std::u32string& out) {
      Gather g;
      std::u32string folded;
      g.folded = &folded;
      int failed = gText->fold(
          reinterpret_cast<const std::uint32_t*>(text.data()), text.size(), &g,
          [](void* to, const std::uint32_t* s, std::size_t n) {
            // Assigns rather than appends, because the module hands over the whole folded text in
            // one call.
            Calls::Guarded(
                to, [&](Gather& g) { g.folded->assign(reinterpret_cast<const char32_t*>(s), n); });
          },
          Calls::PutWhy);
      auto why = Calls::Outcome(failed, g);
      if (!why) out = std::move(folded);
      return why;
    },
    [](char32_t c) { return gText->is_letter(static_cast<std::uint32_t>(c)) != 0; },
    [](char32_t c) { return gText->is_digit(static_cast<std::uint32_t>(c)) != 0; },
    []() {
      auto loaded = Bible();
      if (!loaded) return std::vector<BibleBook>{};
      const kestrane_bible_table* bible = *loaded;
      Gather g;
      int failed = bible->bible_books(
          &g,
          [](void* to, const char* name, std::size_t size, const int* verses, std::size_t n) {
            Calls::Guarded(to, [&](Gather& g) {
              // The counts are copied from an array of n, with chapter 1 at index 0: {22, 23, 18}
              // gives three chapters, the third with 18 verses.
              g.books.push_back({std::string(name, size), std::vector<int>(verses, verses + n)});
            });
          },
          Calls::PutWhy);
      // A partial list is dropped, because ChapterSpan::book is an index into this list and a
      // missing book would shift the ones after it.
      if (Calls::Outcome(failed, g)) return std::vector<BibleBook>{};
      return std::move(g.books);
    },
    [](std::string_view reference) {
      auto loaded = Bible();
      if (!loaded) return std::vector<ChapterSpan>{};
      const kestrane_bible_table* bible = *loaded;
      Gather g;
      bible->reference_spans(
          reference.data(), reference.size(), &g,
          [](void* to, int book, int chapter, int first, int last) {
            Calls::Guarded(to, [&](Gather& g) { g.spans.push_back({book, chapter, first, last}); });
          });
      // This table call takes no callback for a reason, so a span that could not be stored shows
      // only here, and the spans already gathered are dropped with it.
      if (g.failedHere) return std::vector<ChapterSpan>{};
      return std::move(g.spans);
    },
};

}  // namespace

// The first call decides for the life of the process: a failed load is not tried again, and later
// calls return the stored reason. call_once also makes gText and failure visible to every thread
// that gets past it.
console::Expected<const Engine*> Load() {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    auto table = TextTableSource();
    if (table)
      gText = *table;
    else
      failure = table.error().what;
  });
  if (!gText) return console::WorkProblem(failure);
  return &kEngine;
}

namespace {

std::string gAsciiWhy;  // why the text module could not be loaded

// Writes one byte as two hex digits: 0x1B splits into 1 and 11, giving "U+001B".
std::string Hex(unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("U+00") + digits[c >> 4] + digits[c & 15];
}

// Plain ASCII needs no module: it is code page 437 as it is.
const Engine kAsciiEngine{
    [](std::string_view text, std::string& out, std::vector<Approximation>&) {
      std::string ascii;
      for (char ch : text) {
        // char may be signed; without the cast a byte such as 0xC3 would be negative and pass for
        // a control character instead of failing the 0x80 test.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80)
          return std::optional<std::string>("only plain ASCII can be read without " + gAsciiWhy);
        // Must come before the control test, since a tab (0x09) is below 0x20 too: "A\tB" becomes
        // "A B", while a line feed is refused as U+000A.
        if (c == '\t') {
          ascii += ' ';
        } else if (c < 0x20 || c == 0x7F) {
          return std::optional<std::string>("it holds the control character " + Hex(c));
        } else {
          ascii += ch;
        }
      }
      out = std::move(ascii);
      return std::optional<std::string>{};
    },
    [](std::string_view) { return true; },
    [](std::string_view bytes) { return std::string(bytes); },
    [](std::string_view html) { return std::string(html); },
    []() { return std::vector<BibleModule>{}; },
    [](std::string_view) { return std::optional<BibleModule>{}; },
    [](const std::string&, const std::string&, bool, const std::function<bool(const Verse&)>&) {
      // The reason given is the text module's: this engine does not try to load the Bible module.
      return std::optional<std::string>(gAsciiWhy);
    },
    [](std::string_view) { return std::optional<std::string>{}; },
    [](std::u32string_view, std::vector<WordSpan>&) {
      return std::optional<std::string>(gAsciiWhy);
    },
    [](std::u32string_view, std::u32string&) { return std::optional<std::string>(gAsciiWhy); },
    [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); },
    [](char32_t c) { return c >= '0' && c <= '9'; },
    []() { return std::vector<BibleBook>{}; },
    [](std::string_view) { return std::vector<ChapterSpan>{}; },
};

}  // namespace

// Always gives a usable engine. Load's outcome is fixed, so every call returns the same one of the
// two static tables, and callers may keep the reference.
const Engine& LoadOrAscii() {
  auto engine = Load();
  if (engine) return **engine;
  static std::once_flag once;
  // Set before kAsciiEngine is first handed out and not written again, so its entries can read it
  // without a lock.
  std::call_once(once, [&] { gAsciiWhy = engine.error().what; });
  return kAsciiEngine;
}

console::Expected<void> LoadBible() {
  // Drops the table pointer and keeps only success or the error.
  return Bible().map([](const kestrane_bible_table*) {});
}

}  // namespace kestrane::text
