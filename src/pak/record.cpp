/*
 * Converts between a card and its fixed-length record, and checks bytes before they are taken for
 * a PAK. A record is the 15-character reference, then six times a backslash and 70 characters: 15
 * + 6 * 71 = 441 bytes.
 */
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
    // Cutting first keeps the subtraction below from going under zero, and every record at its
    // full length.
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
    // substr throws when the offset is past the end, so a field beyond a short record is read as
    // blanks instead.
    return Fit(offset < record.size() ? record.substr(offset, length) : std::string_view{}, length);
  };
  ScriptureCard card;
  card.reference = field(0, ReferenceLength);
  for (int k = 1; k <= LineCount; ++k) card.lines[k - 1] = field(LineOffset(k) + 1, LineLength);
  return card;
}

std::optional<std::string> WhyTooLargeForAPak(std::uint64_t size) {
  if (RecordCountForLength(size) <= MostRecords) return std::nullopt;
  return std::to_string(size) + " bytes is more than the " + std::to_string(MostRecords) +
         " records a PAK may hold; it is no PAK, or a damaged one";
}

std::optional<std::string> WhyNoPak(std::string_view bytes, std::uint64_t first) {
  for (std::size_t at = 0; at < bytes.size(); at += RecordLength) {
    // A record of blanks (the program fills a gap with them) or of NULs (a
    // hole) holds no card, and is no sign of another kind of file.
    std::string_view record = bytes.substr(at, RecordLength);
    if (record.find_first_not_of(' ') == std::string_view::npos ||
        record.find_first_not_of('\0') == std::string_view::npos)
      continue;
    for (int k = 1; k <= LineCount; ++k) {
      const std::size_t separator = at + static_cast<std::size_t>(LineOffset(k));
      // A short last record is judged only by the separators it reaches.
      if (separator >= bytes.size()) break;
      if (bytes[separator] != '\\') {
        // `first` is the number, counted from 1, of the first record in `bytes`: with first 1,
        // offset 441 is record 2, and the byte reported also counts from 1.
        const std::uint64_t record = first + at / RecordLength;
        return "record " + std::to_string(record) + " has no \"\\\" before line " +
               std::to_string(k) + " (byte " +
               std::to_string((record - 1) * RecordLength +
                              static_cast<std::uint64_t>(LineOffset(k)) + 1) +
               "); it is no PAK, or a damaged one";
      }
    }
  }
  return std::nullopt;
}

}  // namespace kestrane::pak
