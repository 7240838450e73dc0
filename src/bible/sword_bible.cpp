// Bible modules through the SWORD library: the installed modules, the
// verses a list of references names, and the standard short book names.
#include <listkey.h>
#include <markupfiltmgr.h>
#include <swlog.h>
#include <swmgr.h>
#include <swmodule.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <versekey.h>

#include <cctype>
#include <memory>
#include <string>

#include "base/cp437.hpp"
#include "text/engine_parts.hpp"

namespace kestrane::text {

namespace {

// Where a footnote was taken out; becomes a blank between two words.
constexpr std::string_view kNoteMark = "\xEE\x80\x80";  // U+E000, private use

sword::SWMgr& Library() {
  static std::unique_ptr<sword::SWMgr> mgr = [] {
    sword::SWLog::getSystemLog()->setLogLevel(sword::SWLog::LOG_ERROR);
    auto made = std::make_unique<sword::SWMgr>(new sword::MarkupFilterMgr(sword::FMT_PLAIN));
    // Plain verse text only: no Strong's numbers, notes, headings or the like.
    sword::StringList options = made->getGlobalOptions();
    for (const auto& option : options) {
      sword::StringList values = made->getGlobalOptionValues(option);
      for (const char* wanted : {"Off", "Primary Reading"})
        for (const auto& v : values)
          if (v == wanted) made->setGlobalOption(option, wanted);
    }
    return made;
  }();
  return *mgr;
}

bool IsBible(sword::SWModule* m) {
  return m && std::string(m->getType()) == sword::SWMgr::MODTYPE_BIBLES;
}

BibleModule Describe(sword::SWModule* m) {
  BibleModule b;
  b.name = m->getName();
  const char* abbreviation = m->getConfigEntry("Abbreviation");
  b.abbreviation = abbreviation ? abbreviation : b.name;
  b.description = m->getDescription() ? m->getDescription() : "";
  b.language = m->getLanguage() ? m->getLanguage() : "";
  return b;
}

// "1Cor" -> "1 Cor"
std::string ShortBook(std::string_view osis) {
  std::string out(osis);
  if (out.size() > 1 && std::isdigit(static_cast<unsigned char>(out[0])) && out[1] != ' ')
    out.insert(1, " ");
  return out;
}

// The raw entry with every note replaced by a mark, so the renderer cannot
// glue the words on either side of it together.
std::string WithoutNotes(std::string_view raw) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t open = raw.find("<note", at);
    if (open == std::string_view::npos) break;
    std::size_t tagEnd = raw.find('>', open);
    if (tagEnd == std::string_view::npos) break;
    out.append(raw.substr(at, open - at));
    out += kNoteMark;
    if (raw[tagEnd - 1] == '/') {
      at = tagEnd + 1;
      continue;
    }
    std::size_t close = raw.find("</note>", tagEnd);
    at = close == std::string_view::npos ? raw.size() : close + 7;
  }
  out.append(raw.substr(at));
  return out;
}

UChar32 Before(const std::string& s, std::size_t at) {
  if (at == 0) return 0;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c;
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
  return c;
}

UChar32 After(const std::string& s, std::size_t at) {
  if (at >= s.size()) return 0;
  int32_t i = static_cast<int32_t>(at);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

// The rendered verse as one paragraph: blanks where notes were between
// words, runs of white space as one blank, paragraph marks dropped.
std::string Paragraph(const std::string& rendered) {
  std::string s;
  for (std::size_t at = 0; at < rendered.size();) {
    if (rendered.compare(at, kNoteMark.size(), kNoteMark) == 0) {
      std::size_t after = at + kNoteMark.size();
      if (u_isalnum(Before(rendered, at)) && u_isalnum(After(rendered, after))) s += ' ';
      at = after;
    } else if (rendered.compare(at, 2, "\xC2\xB6") == 0) {  // the pilcrow
      at += 2;
    } else {
      s += rendered[at++];
    }
  }
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Longer lists of references than this are refused before the library's
// parser sees them: it gives way on a few thousand characters.
constexpr std::size_t kLongestReferences = 1000;

// Why the references cannot be read as typed: too long, or a number in them
// too large for any chapter or verse.
std::optional<std::string> Unreadable(std::string_view references) {
  if (references.size() > kLongestReferences)
    return "a list of references longer than " + std::to_string(kLongestReferences) +
           " characters is refused (" + std::to_string(references.size()) +
           "); split it into several imports";
  for (std::size_t at = 0; at < references.size();) {
    if (!std::isdigit(static_cast<unsigned char>(references[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < references.size() && std::isdigit(static_cast<unsigned char>(references[end])))
      ++end;
    std::string_view number = references.substr(at, end - at);
    while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
    // No book has a chapter or a verse past a few hundred.
    if (number.size() > 6)
      return "the number " + std::string(references.substr(at, end - at)) +
             " is too large for a chapter or a verse";
    at = end;
  }
  return std::nullopt;
}

}  // namespace

std::vector<BibleModule> Bibles() {
  std::vector<BibleModule> out;
  for (auto& [name, module] : Library().getModules())
    if (IsBible(module)) out.push_back(Describe(module));
  return out;
}

std::optional<BibleModule> FindBible(std::string_view name) {
  for (auto& [n, module] : Library().getModules()) {
    if (!IsBible(module)) continue;
    BibleModule b = Describe(module);
    if (console::SameNoCase(b.name, name) || console::SameNoCase(b.abbreviation, name)) return b;
  }
  return std::nullopt;
}

std::optional<std::string> Lookup(const std::string& moduleName, const std::string& references,
                                  bool withText, const std::function<bool(const Verse&)>& each) {
  if (auto why = Unreadable(references)) return why;
  sword::SWModule* module = Library().getModule(moduleName.c_str());
  if (!IsBible(module)) return "no Bible module named " + moduleName + " is installed";
  std::unique_ptr<sword::SWKey> key(module->createKey());
  auto* base = dynamic_cast<sword::VerseKey*>(key.get());
  if (!base) return moduleName + " is not a Bible arranged by verse";
  // Read once as typed, to refuse a chapter or verse past a book's end
  // (which would otherwise run on into the next book).
  {
    std::unique_ptr<sword::SWKey> typed(module->createKey());
    auto* exact = dynamic_cast<sword::VerseKey*>(typed.get());
    exact->setAutoNormalize(false);
    sword::ListKey asTyped = exact->parseVerseList(references.c_str(), "Gen 1:1", true);
    if (asTyped.getCount() == 0)
      return "\"" + references + "\" names no verse (is the book's name right?)";
    for (int i = 0; i < asTyped.getCount(); ++i) {
      auto* element = dynamic_cast<sword::VerseKey*>(asTyped.getElement(i));
      if (!element) continue;
      for (const sword::VerseKey& end :
           {element->isBoundSet() ? element->getLowerBound() : *element,
            element->isBoundSet() ? element->getUpperBound() : *element}) {
        if (end.getChapter() > end.getChapterMax())
          return std::string(end.getBookName()) + " has " + std::to_string(end.getChapterMax()) +
                 " chapters; there is no chapter " + std::to_string(end.getChapter());
        if (end.getVerse() > end.getVerseMax())
          return std::string(end.getBookName()) + " " + std::to_string(end.getChapter()) + " has " +
                 std::to_string(end.getVerseMax()) + " verses; there is no verse " +
                 std::to_string(end.getVerse());
      }
    }
  }
  sword::ListKey list = base->parseVerseList(references.c_str(), "Gen 1:1", true);
  if (list.getCount() == 0)
    return "\"" + references + "\" names no verse (is the book's name right?)";
  list.sort();  // Bible order, whatever order they were named in
  for (list = sword::TOP; !list.popError(); list++) {
    module->setKey(list);
    auto* at = dynamic_cast<sword::VerseKey*>(module->getKey());
    if (!at) continue;
    Verse v;
    v.bookCode = at->getOSISBookName();
    v.book = ShortBook(v.bookCode);
    v.bookIndex = (at->getTestament() - 1) * 100 + at->getBook();
    v.chapter = at->getChapter();
    v.verse = at->getVerse();
    v.chapterVerses = at->getVerseMax();
    if (v.verse == 0) continue;  // a chapter's introduction, not a verse
    if (withText) {
      std::string marked = WithoutNotes(module->getRawEntry());
      sword::SWBuf text(marked.c_str());
      module->optionFilter(text, module->getKey());
      module->renderFilter(text, module->getKey());
      v.text = Paragraph(std::string(text.c_str()));
    }
    if (!each(v)) break;
  }
  return std::nullopt;
}

std::optional<std::string> ShortReference(std::string_view reference) {
  if (Unreadable(reference)) return std::nullopt;
  // The book is what comes before the first number that follows a blank.
  std::size_t split = std::string_view::npos;
  for (std::size_t i = 1; i < reference.size(); ++i)
    if (reference[i - 1] == ' ' && std::isdigit(static_cast<unsigned char>(reference[i])) &&
        reference.substr(0, i).find_first_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos) {
      split = i;
      break;
    }
  if (split == std::string_view::npos) return std::nullopt;
  std::string book(reference.substr(0, split));
  while (!book.empty() && book.back() == ' ') book.pop_back();
  sword::VerseKey parser;
  sword::ListKey list = parser.parseVerseList((book + " 1:1").c_str(), "Gen 1:1", false);
  if (list.getCount() == 0) return std::nullopt;
  list = sword::TOP;
  auto* at = dynamic_cast<sword::VerseKey*>(list.getElement(0));
  if (!at) return std::nullopt;
  return ShortBook(at->getOSISBookName()) + " " + std::string(reference.substr(split));
}

}  // namespace kestrane::text
