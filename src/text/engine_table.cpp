// The text module's table: each function of unicode.cpp, words.cpp and
// html.cpp behind C types. No exception leaves it.
#include <exception>

#include "text/engine_parts.hpp"

namespace kestrane::text {

namespace {

// Wraps the C++ text functions in lambdas with C signatures. Input arrives as a pointer and a
// length and is viewed without copying; a length of 0 gives an empty view and the pointer is not
// used. Results go out through callbacks that get the caller's opaque `to` back, and they point
// into locals, so a callback must copy what it keeps before it returns. Calls that can give a
// reason return 0 for success and 1 after passing the reason to `why`, while the yes-or-no calls
// return 1 for yes.
std::string_view View(const char* data, std::size_t size) {
  return size == 0 ? std::string_view() : std::string_view(data, size);
}

// The size counts characters, not bytes. The assertion guards the cast: the two types must be
// equally wide for the array to be read as char32_t.
std::u32string_view View32(const std::uint32_t* text, std::size_t size) {
  static_assert(sizeof(char32_t) == sizeof(std::uint32_t));
  return size == 0 ? std::u32string_view()
                   : std::u32string_view(reinterpret_cast<const char32_t*>(text), size);
}

int Failed(void* to, kestrane_put why, const char* what) {
  why(to, what, std::char_traits<char>::length(what));
  return 1;
}

// Returns 0 so that an entry can hand over its text and report success in one statement. A
// temporary passed as `s` lives until `put` has returned.
int Put(void* to, kestrane_put put, const std::string& s) {
  put(to, s.data(), s.size());
  return 0;
}

}  // namespace

// Built on the first call and then shared, so its address stays valid. The entries are positional,
// and several share a signature, so their order must match the table's declaration.
const kestrane_text_table& TextTable() {
  static const kestrane_text_table table{
      [](const char* utf8, std::size_t size, void* to, kestrane_put text,
         void (*approximated)(void*, const char*, std::size_t, const char*, std::size_t),
         kestrane_put why) {
        try {
          std::string out;
          std::vector<Approximation> approx;
          if (auto failed = ToCp437(View(utf8, size), out, approx)) {
            why(to, failed->data(), failed->size());
            return 1;
          }
          // Sent only once the whole text has been converted, so a refused text reports no
          // approximations.
          for (const auto& a : approx)
            approximated(to, a.original.data(), a.original.size(), a.replacement.data(),
                         a.replacement.size());
          return Put(to, text, out);
        } catch (const std::exception& e) {
          return Failed(to, why, e.what());
        }
      },
      [](const char* bytes, std::size_t size) {
        try {
          return IsUtf8(View(bytes, size)) ? 1 : 0;
        } catch (...) {
          // A check that throws counts as "not UTF-8".
          return 0;
        }
      },
      [](const char* bytes, std::size_t size, void* to, kestrane_put text) {
        try {
          return Put(to, text, Windows1252ToUtf8(View(bytes, size)));
        } catch (...) {
          // With no callback for a reason, a failed conversion hands the input back unchanged and
          // still counts as success.
          text(to, bytes, size);
          return 0;
        }
      },
      [](const char* html, std::size_t size, void* to, kestrane_put text) {
        try {
          return Put(to, text, HtmlToText(View(html, size)));
        } catch (...) {
          text(to, html, size);
          return 0;
        }
      },
      [](const std::uint32_t* s, std::size_t size, void* to, void (*word)(void*, int, int),
         kestrane_put why) {
        try {
          // FindWords finishes before the first word is handed over, so if it fails the caller
          // gets a reason and no words.
          for (const WordSpan& w : FindWords(View32(s, size))) word(to, w.start, w.length);
          return 0;
        } catch (const std::exception& e) {
          return Failed(to, why, e.what());
        }
      },
      [](const std::uint32_t* s, std::size_t size, void* to,
         void (*folded)(void*, const std::uint32_t*, std::size_t), kestrane_put why) {
        try {
          std::u32string out = Fold(View32(s, size));
          // One call carries the whole text, even when folding leaves nothing and the length is 0.
          folded(to, reinterpret_cast<const std::uint32_t*>(out.data()), out.size());
          return 0;
        } catch (const std::exception& e) {
          return Failed(to, why, e.what());
        }
      },
      [](std::uint32_t c) { return IsLetter(static_cast<char32_t>(c)) ? 1 : 0; },
      [](std::uint32_t c) { return IsDigit(static_cast<char32_t>(c)) ? 1 : 0; },
  };
  return table;
}

}  // namespace kestrane::text
