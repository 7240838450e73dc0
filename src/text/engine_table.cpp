#include "text/engine_parts.hpp"

namespace kestrane::text {

const Engine& Table() {
  static const Engine engine{
      [](std::string_view utf8, std::string& out, std::vector<Approximation>& approximated) {
        try {
          return ToCp437(utf8, out, approximated);
        } catch (const std::exception& e) {
          return std::optional<std::string>(e.what());
        }
      },
      [](std::string_view bytes) { return IsUtf8(bytes); },
      [](std::string_view bytes) {
        try {
          return Windows1252ToUtf8(bytes);
        } catch (...) {
          return std::string(bytes);
        }
      },
      [](std::string_view html) {
        try {
          return HtmlToText(html);
        } catch (...) {
          return std::string(html);
        }
      },
      []() {
        try {
          return Bibles();
        } catch (...) {
          return std::vector<BibleModule>{};
        }
      },
      [](std::string_view name) {
        try {
          return FindBible(name);
        } catch (...) {
          return std::optional<BibleModule>{};
        }
      },
      [](const std::string& module, const std::string& references, bool withText,
         const std::function<bool(const Verse&)>& each) {
        try {
          return Lookup(module, references, withText, each);
        } catch (const std::exception& e) {
          return std::optional<std::string>(e.what());
        }
      },
      [](std::string_view reference) {
        try {
          return ShortReference(reference);
        } catch (...) {
          return std::optional<std::string>{};
        }
      },
      [](std::u32string_view text, std::vector<WordSpan>& out) {
        try {
          out = FindWords(text);
          return std::optional<std::string>{};
        } catch (const std::exception& e) {
          return std::optional<std::string>(e.what());
        }
      },
      [](std::u32string_view text, std::u32string& out) {
        try {
          out = Fold(text);
          return std::optional<std::string>{};
        } catch (const std::exception& e) {
          return std::optional<std::string>(e.what());
        }
      },
      [](char32_t c) { return IsLetter(c); },
      [](char32_t c) { return IsDigit(c); },
      []() {
        try {
          return BibleBooks();
        } catch (...) {
          return std::vector<BibleBook>{};
        }
      },
      [](std::string_view reference) {
        try {
          return ReferenceSpans(reference);
        } catch (...) {
          return std::vector<ChapterSpan>{};
        }
      },
  };
  return engine;
}

}  // namespace kestrane::text

extern "C" __attribute__((visibility("default"))) const kestrane::text::Engine*
kestrane_text_engine() {
  return &kestrane::text::Table();
}
