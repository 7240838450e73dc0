// Unicode text (ICU), HTML (gumbo) and Bible modules (SWORD) for the
// commands. These libraries are large and slow to load, so the program
// keeps them in two modules of its own, loaded only when a command first
// needs them: kestrane-text.so (ICU, gumbo) and kestrane-bible.so (SWORD).
// The 80x25 program maps neither; a TSV import or typed recall maps the
// text module alone.
//
// Debian packages: libicu-dev, libgumbo-dev, libsword-dev; the Bibles come
// from sword-text-kjv and sword-text-web.
//
// Nothing here throws: every failure is a returned reason.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/problem.hpp"

namespace kestrane::text {

// A character, or a word holding one, that code page 437 has no form for,
// with the letters it was written as instead.
struct Approximation {
  std::string original;     // UTF-8
  std::string replacement;  // code page 437 (plain ASCII)
};

struct BibleModule {
  std::string name;          // "engKJV2006eb"
  std::string abbreviation;  // "KJV"
  std::string description;   // "King James Version"
  std::string language;
};

struct Verse {
  std::string book;      // standard short form: "Ps", "1 Cor", "Song"
  std::string bookCode;  // OSIS book code: "Ps", "1Cor"
  int bookIndex = 0;     // from 1, in the module's book order
  int chapter = 0;
  int verse = 0;
  int chapterVerses = 0;  // verses in this chapter
  std::string text;       // UTF-8, one paragraph, no markup
};

// A book of the Bible as the chapter map lays it out.
struct BibleBook {
  std::string name;                // standard short form: "Ps", "1 Cor"
  std::vector<int> chapterVerses;  // the verses of chapter 1, 2, ...
};

// The verses of one chapter a reference names.
struct ChapterSpan {
  int book = 0;  // index into bibleBooks()
  int chapter = 0;
  int firstVerse = 0, lastVerse = 0;
};

// A word of a text: its first character and its length, in characters.
struct WordSpan {
  int start = 0;
  int length = 0;
};

// "Ps 23:1"
inline std::string VerseReference(const Verse& v) {
  return v.book + " " + std::to_string(v.chapter) + ":" + std::to_string(v.verse);
}

struct Engine {
  // One line of UTF-8 text (no line breaks) in code page 437: characters the
  // code page has are kept; typographic quotes, dashes and blanks take their
  // plain forms; any other character (with the rest of its word) is
  // transliterated into Latin letters and listed in `approximated`. Gives
  // the reason when the text is not UTF-8 or holds a control character.
  std::optional<std::string> (*toCp437)(std::string_view utf8, std::string& out,
                                        std::vector<Approximation>& approximated);
  // True when the bytes are well-formed UTF-8.
  bool (*isUtf8)(std::string_view bytes);
  // Windows-1252 bytes as UTF-8.
  std::string (*windows1252ToUtf8)(std::string_view bytes);
  // The text of an HTML fragment: tags dropped, every entity decoded, <br>
  // and the ends of <div>, <p> and other blocks as '\n'; a line end in the
  // source is a blank. A literal no-break space stays one; &nbsp; is a blank.
  std::string (*htmlToText)(std::string_view html);

  // The Bible modules installed. This and the three below come from the
  // Bible module, loaded on the first call to any of them; without it they
  // find nothing (LoadBible says why).
  std::vector<BibleModule> (*bibles)();
  // Finds the module a user named: its name or abbreviation, any letter case.
  std::optional<BibleModule> (*findBible)(std::string_view name);
  // Calls `each` for every verse the references name, in Bible order (with
  // its text only when `withText`); stops when it returns false. Gives the
  // reason when the references name no verse (an unknown book, a chapter
  // past the book's end). `each` must not throw.
  std::optional<std::string> (*lookup)(const std::string& module, const std::string& references,
                                       bool withText,
                                       const std::function<bool(const Verse&)>& each);
  // The same reference with the book in its standard short form ("Philippians
  // 4:13-14" gives "Phil 4:13-14"), or nothing when it does not start with a
  // book name.
  std::optional<std::string> (*shortReference)(std::string_view reference);

  // The words of a text by ICU's word boundaries: the pieces marked as
  // letters, numbers, kana or ideographs, in order. Blanks and punctuation
  // are not words; "name's" is one word, "well-pleased" two. Gives the
  // reason when the boundaries cannot be had.
  std::optional<std::string> (*findWords)(std::u32string_view text, std::vector<WordSpan>& out);
  // Text folded for comparing what was typed with what is written: accents
  // removed (decomposed, non-spacing marks dropped), case folded, and only
  // letters and digits kept. "Él's" and "els" fold alike.
  std::optional<std::string> (*fold)(std::u32string_view text, std::u32string& out);
  // The Unicode classes of a character: a letter (alphabetic), a decimal digit.
  bool (*isLetter)(char32_t c);
  bool (*isDigit)(char32_t c);

  // The books of the Bible in canonical order with their chapters (the
  // King James versification), and where a card's reference lies in them:
  // "Ps 23", "PSALM 23:1" and "Psalms 23:1" all in Ps 23, a range split by
  // chapter. Nothing for a reference that names no book, or a chapter or
  // verse past its book's end.
  std::vector<BibleBook> (*bibleBooks)();
  std::vector<ChapterSpan> (*referenceSpans)(std::string_view reference);
};

// The engine, loaded on first use; why not when the module cannot be
// loaded.
console::Expected<const Engine*> Load();

// The engine, or when the text module cannot be loaded, one for plain
// ASCII alone (code page 437 as it is), whose conversions of anything else
// give the reason the module could not be loaded.
const Engine& LoadOrAscii();

// Loads the Bible module now; why not when it cannot be loaded.
console::Expected<void> LoadBible();

}  // namespace kestrane::text
