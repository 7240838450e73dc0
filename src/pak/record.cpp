#include "pak/record.hpp"

namespace kestrane::pak {

std::string Fit(std::string_view text, std::size_t length) {
  std::string s(text.substr(0, length));
  s.resize(length, ' ');
  return s;
}

std::string EncodeRecord(const ScriptureCard& card) {
  std::string r;
  r.reserve(RecordLength);
  auto put = [&r](std::string_view text, std::size_t length) {
    text = text.substr(0, length);
    r.append(text);
    r.append(length - text.size(), ' ');
  };
  put(card.reference, ReferenceLength);
  for (const auto& line : card.lines) {
    r += '\\';
    put(line, LineLength);
  }
  return r;
}

ScriptureCard DecodeRecord(std::string_view record) {
  auto field = [&](std::size_t offset, std::size_t length) {
    return Fit(offset < record.size() ? record.substr(offset, length) : std::string_view{}, length);
  };
  ScriptureCard card;
  card.reference = field(0, ReferenceLength);
  for (int k = 1; k <= LineCount; ++k) card.lines[k - 1] = field(LineOffset(k) + 1, LineLength);
  return card;
}

}  // namespace kestrane::pak
