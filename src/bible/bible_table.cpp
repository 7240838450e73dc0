// The Bible module's table: each function of sword_bible.cpp behind C
// types. No exception leaves it.
#include <exception>

#include "text/engine_parts.hpp"

namespace kestrane::text {

namespace {

std::string_view View(const char* data, std::size_t size) {
  // The pointer is not used when the size is 0, so a null one may come with it.
  return size == 0 ? std::string_view() : std::string_view(data, size);
}

// Borrows the string's bytes without copying them, so s must outlive every use of the result.
kestrane_str Str(const std::string& s) {
  return {s.data(), s.size()};
}

kestrane_bible Of(const BibleModule& b) {
  return {Str(b.name), Str(b.abbreviation), Str(b.description), Str(b.language)};
}

// Hands the message to the caller's why and returns 1, which means failure in the entries that
// take a why. In the entries built on FindBible and ShortReference, 1 means found.
int Failed(void* to, kestrane_put why, const char* what) {
  why(to, what, std::char_traits<char>::length(what));
  return 1;
}

}  // namespace

const kestrane_bible_table& BibleTable() {
  // The entries are filled in by position, so their order must follow the fields of
  // kestrane_bible_table. A lambda without captures converts to a plain function pointer; the
  // caller's state travels through the to argument instead.
  static const kestrane_bible_table table{
      [](void* to, void (*bible)(void*, const kestrane_bible*), kestrane_put why) {
        try {
          for (const BibleModule& b : Bibles()) {
            kestrane_bible c = Of(b);
            // c points into b's strings, so the callback must copy whatever it wants to keep.
            bible(to, &c);
          }
          return 0;
        } catch (const std::exception& e) {
          return Failed(to, why, e.what());
        }
      },
      [](const char* name, std::size_t size, void* to,
         void (*bible)(void*, const kestrane_bible*)) {
        try {
          auto found = FindBible(View(name, size));
          if (!found) return 0;
          kestrane_bible c = Of(*found);
          bible(to, &c);
          return 1;
        } catch (...) {
          // With no why to report through, an exception reads as no Bible found.
          return 0;
        }
      },
      [](const char* module, std::size_t moduleSize, const char* references,
         std::size_t referencesSize, int withText, void* to,
         int (*verse)(void*, const kestrane_verse*), kestrane_put why) {
        try {
          auto failed = Lookup(
              std::string(View(module, moduleSize)), std::string(View(references, referencesSize)),
              withText != 0, [&](const Verse& v) {
                kestrane_verse c{Str(v.book), Str(v.bookCode), v.bookIndex, v.chapter,
                                 v.verse,     v.chapterVerses, Str(v.text)};
                // A zero from the callback stops Lookup early. That is no failure, so the entry
                // still returns 0. c lasts for this call only.
                return verse(to, &c) != 0;
              });
          if (failed) return Failed(to, why, failed->c_str());
          return 0;
        } catch (const std::exception& e) {
          return Failed(to, why, e.what());
        }
      },
      [](const char* reference, std::size_t size, void* to, kestrane_put text) {
        try {
          auto shorter = ShortReference(View(reference, size));
          if (!shorter) return 0;
          // The bytes belong to shorter, which is gone once the entry returns, so the callback has
          // to copy them.
          text(to, shorter->data(), shorter->size());
          return 1;
        } catch (...) {
          return 0;
        }
      },
      [](void* to, void (*book)(void*, const char*, std::size_t, const int*, std::size_t),
         kestrane_put why) {
        try {
          for (const BibleBook& b : BibleBooks())
            book(to, b.name.data(), b.name.size(), b.chapterVerses.data(), b.chapterVerses.size());
          return 0;
        } catch (const std::exception& e) {
          return Failed(to, why, e.what());
        }
      },
      [](const char* reference, std::size_t size, void* to,
         void (*span)(void*, int, int, int, int)) {
        try {
          // The spans reach the caller through the callback alone; the return value is 0 with or
          // without any.
          for (const ChapterSpan& c : ReferenceSpans(View(reference, size)))
            span(to, c.book, c.chapter, c.firstVerse, c.lastVerse);
          return 0;
        } catch (...) {
          return 0;
        }
      },
  };
  return table;
}

}  // namespace kestrane::text
