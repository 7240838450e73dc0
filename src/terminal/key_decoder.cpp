#include "terminal/key_decoder.hpp"

#include <optional>

#include "base/cp437.hpp"
#include "console/keys.hpp"

namespace kestrane::terminal {

namespace {

namespace key = console::key;

constexpr char Esc = '\x1b';
// Longer than any key a terminal sends; garbage beyond it is not a sequence.
constexpr std::size_t MaxSequence = 32;

// One step of the decoder at the front of the remaining bytes.
struct Step {
  enum Kind { Key, Dropped, Incomplete, NotSequence, PasteStart, PasteEnd } kind;
  std::size_t length = 0;
  std::string key{};
};

Step KeyOf(std::size_t length, std::string k) {
  return {Step::Key, length, std::move(k)};
}
Step DroppedOf(std::size_t length) {
  return {Step::Dropped, length};
}

// Numeric parameters "n;m"; nullopt when they hold anything else (private
// modes, mouse reports), which no key of ours uses.
struct Params {
  int number = 0;  // 0 when absent
  int modifier = 1;
};
std::optional<Params> ParseParams(std::string_view text) {
  Params p;
  int field = 0;
  int value = 0;
  bool any = false;
  auto store = [&] {
    if (field == 0) p.number = any ? value : 0;
    if (field == 1) p.modifier = any ? value : 1;
  };
  for (char c : text) {
    if (c == ';') {
      store();
      ++field;
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      any = true;
    } else {
      return std::nullopt;
    }
  }
  store();
  return p;
}

// The key of a final letter shared by CSI and SS3 forms (xterm, screen).
std::optional<std::string> LetterKey(char final) {
  switch (final) {
    case 'A':
      return key::Up;
    case 'B':
      return key::Down;
    case 'C':
      return key::Right;
    case 'D':
      return key::Left;
    case 'H':
      return key::Home;
    case 'F':
      return key::End;
    case 'P':
      return key::F(1);
    case 'Q':
      return key::F(2);
    case 'R':
      return key::F(3);
    case 'S':
      return key::F(4);
    default:
      return std::nullopt;
  }
}

// ESC [ n ~ (VT220, rxvt, Linux console, screen).
std::optional<std::string> TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return key::Home;
    case 2:
      return key::Extended('R');  // Insert
    case 3:
      return key::Delete;
    case 4:
    case 8:
      return key::End;
    case 5:
      return key::PgUp;
    case 6:
      return key::PgDn;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return key::F(n - 10);
  if (n >= 17 && n <= 21) return key::F(n - 11);
  return std::nullopt;
}

// The body of ESC [ or ESC O: parameter bytes, then one final byte. rxvt ends
// its shifted keys with '$', which counts as final here.
struct Body {
  enum Kind { Complete, Incomplete, Malformed } kind;
  std::string_view params{};
  char final = 0;
  std::size_t length = 0;  // including the two introducer bytes
};
Body ScanBody(std::string_view s) {
  std::size_t i = 2;
  while (i < s.size() && i < MaxSequence) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x30 && c <= 0x3F) {
      ++i;
      continue;
    }
    if ((c >= 0x40 && c <= 0x7E) || c == '$')
      return {Body::Complete, s.substr(2, i - 2), static_cast<char>(c), i + 1};
    return {Body::Malformed};
  }
  return {i >= MaxSequence ? Body::Malformed : Body::Incomplete};
}

Step Csi(std::string_view s) {
  if (s.size() > 2 && s[2] == '[') {  // Linux console: ESC [ [ A..E are F1..F5
    if (s.size() < 4) return {Step::Incomplete};
    if (s[3] >= 'A' && s[3] <= 'E') return KeyOf(4, key::F(s[3] - 'A' + 1));
    return DroppedOf(4);
  }
  Body b = ScanBody(s);
  if (b.kind == Body::Incomplete) return {Step::Incomplete};
  if (b.kind == Body::Malformed) return {Step::NotSequence};
  auto p = ParseParams(b.params);
  // Modified keys (Shift, Ctrl, Alt) were other scan codes, which the
  // program never tests: they are dropped rather than taken as plain keys.
  if (!p || p->modifier != 1) return DroppedOf(b.length);
  if (b.final == '~' && p->number == 200) return {Step::PasteStart, b.length};
  if (b.final == '~' && p->number == 201) return {Step::PasteEnd, b.length};
  std::optional<std::string> k;
  if (b.final == '~')
    k = TildeKey(p->number);
  else if (p->number <= 1)
    k = LetterKey(b.final);
  return k ? KeyOf(b.length, *k) : DroppedOf(b.length);
}

// ESC O x: application cursor and keypad mode, and F1-F4 almost everywhere.
Step Ss3(std::string_view s) {
  Body b = ScanBody(s);
  if (b.kind == Body::Incomplete) return {Step::Incomplete};
  if (b.kind == Body::Malformed) return {Step::NotSequence};
  auto p = ParseParams(b.params);
  if (!p || (p->modifier != 1 || p->number > 1)) return DroppedOf(b.length);
  if (auto k = LetterKey(b.final)) return KeyOf(b.length, *k);
  if (b.final == 'M') return KeyOf(b.length, key::Enter);
  if (b.final >= 'j' && b.final <= 'y')  // the keypad's * + , - . / 0-9
    return KeyOf(b.length, std::string(1, "*+,-./0123456789"[b.final - 'j']));
  return DroppedOf(b.length);
}

Step EscapeSequence(std::string_view s, std::span<const KeySequence> extra) {
  bool extraPending = false;
  const KeySequence* best = nullptr;
  for (const auto& e : extra) {
    if (e.bytes.size() < 2 || e.bytes[0] != Esc) continue;
    if (s.starts_with(e.bytes)) {
      if (!best || e.bytes.size() > best->bytes.size()) best = &e;
    } else if (std::string_view(e.bytes).starts_with(s)) {
      extraPending = true;
    }
  }
  if (best) return KeyOf(best->bytes.size(), best->key);
  Step step{Step::Incomplete};
  if (s.size() >= 2) {
    if (s[1] == '[')
      step = Csi(s);
    else if (s[1] == 'O')
      step = Ss3(s);
    else
      step = {Step::NotSequence};
  }
  if (extraPending && step.kind == Step::NotSequence) return {Step::Incomplete};
  return step;
}

Step Utf8Character(std::string_view s) {
  auto u = console::DecodeUtf8(s);
  if (!u.cp) return u.consumed == 0 ? Step{Step::Incomplete} : DroppedOf(u.consumed);
  auto b = console::UnicodeToCp437(*u.cp);
  if (!b || *b == 0) return DroppedOf(u.consumed);
  return KeyOf(u.consumed, std::string(1, static_cast<char>(*b)));
}

Step Plain(unsigned char c) {
  switch (c) {
    case 0x00:
      return DroppedOf(1);  // Ctrl-Space: a lone NUL would read as half an extended key
    case 0x08:
    case 0x7F:
      return KeyOf(1, key::Backspace);
    case 0x0A:
    case 0x0D:
      return KeyOf(1, key::Enter);
    default:
      return KeyOf(1, std::string(1, static_cast<char>(c)));
  }
}

// One step inside a paste: text, line ends, and the sequence that ends it.
Step Pasted(std::string_view s, PasteState paste) {
  auto c = static_cast<unsigned char>(s[0]);
  if (c == Esc) {
    if (s.size() < 2) return {Step::Incomplete};
    if (s[1] != '[' && s[1] != 'O') return DroppedOf(1);
    Step step = s[1] == '[' ? Csi(s) : Ss3(s);
    if (step.kind == Step::Key || step.kind == Step::PasteStart) return DroppedOf(step.length);
    if (step.kind == Step::NotSequence) return DroppedOf(1);
    return step;
  }
  if (c >= 0x80) {
    // A character whose code page 437 byte is a control code (a heart is
    // Ctrl-C) is no text a field takes.
    Step step = Utf8Character(s);
    if (step.kind == Step::Key && static_cast<unsigned char>(step.key[0]) < 0x20)
      return DroppedOf(step.length);
    return step;
  }
  if (c == '\r') return KeyOf(1, key::Enter);
  if (c == '\n') return paste == PasteState::AfterCr ? DroppedOf(1) : KeyOf(1, key::Enter);
  if (c < 0x20 || c == 0x7F) return DroppedOf(1);
  return KeyOf(1, std::string(1, static_cast<char>(c)));
}

}  // namespace

DecodedKeys DecodeKeys(std::string_view bytes, std::chrono::milliseconds sinceLastByte,
                       std::span<const KeySequence> extra, PasteState paste) {
  const bool timedOut = sinceLastByte >= EscapeTimeout;
  DecodedKeys out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::string_view rest = bytes.substr(i);
    auto c = static_cast<unsigned char>(rest[0]);
    if (paste != PasteState::Off) {
      Step step = Pasted(rest, paste);
      if (step.kind == Step::Incomplete) {
        if (!timedOut) break;
        step = DroppedOf(c == Esc ? 1 : rest.size());
      }
      if (step.kind == Step::PasteEnd) {
        paste = PasteState::Off;
      } else {
        paste = c == '\r' ? PasteState::AfterCr : PasteState::On;
        if (step.kind == Step::Key) {
          out.keys.push_back({std::move(step.key), true});
        }
      }
      i += step.length;
      continue;
    }
    Step step = c == Esc ? EscapeSequence(rest, extra) : c >= 0x80 ? Utf8Character(rest) : Plain(c);
    if (step.kind == Step::PasteStart) {
      paste = PasteState::On;
      i += step.length;
      continue;
    }
    if (step.kind == Step::PasteEnd) step.kind = Step::Dropped;
    if (step.kind == Step::Incomplete) {
      if (!timedOut) break;
      // Nothing more came: a sequence start is the Esc key, the rest stands
      // as typed; a cut-off character is dropped.
      step = c == Esc ? KeyOf(1, key::Esc) : DroppedOf(rest.size());
    } else if (step.kind == Step::NotSequence) {
      step = KeyOf(1, key::Esc);
    }
    if (step.kind == Step::Key) {
      out.keys.push_back({std::move(step.key), false});
    }
    i += step.length;
  }
  out.consumed = i;
  out.paste = paste;
  return out;
}

}  // namespace kestrane::terminal
