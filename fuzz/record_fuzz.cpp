// The PAK record reader: any bytes decode to a card of exact field lengths,
// and a card's record decodes back to the same card.
#include <string_view>

#include "fuzz.hpp"
#include "pak/record.hpp"

using namespace kestrane;

KESTRANE_FUZZ_TARGET(record) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pak::ScriptureCard card = pak::DecodeRecord(bytes);
  FUZZ_CHECK(card.reference.size() == pak::ReferenceLength);
  for (const auto& line : card.lines) FUZZ_CHECK(line.size() == pak::LineLength);
  std::string record = pak::EncodeRecord(card);
  FUZZ_CHECK(record.size() == pak::RecordLength);
  FUZZ_CHECK(pak::DecodeRecord(record) == card);
  for (int k = 1; k <= pak::LineCount; ++k) FUZZ_CHECK(record[pak::LineOffset(k)] == '\\');
  // Bytes that are there are read as they stand.
  if (bytes.size() >= 15) FUZZ_CHECK(card.reference == bytes.substr(0, 15));
}
