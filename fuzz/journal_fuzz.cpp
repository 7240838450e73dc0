// The journal reader: any bytes are a journal entry or none, and an entry is
// replayed only when it is whole records within the file or at its end.
#include <string_view>

#include "fuzz.hpp"
#include "storage/record_journal.hpp"

using namespace kestrane;

KESTRANE_FUZZ_TARGET(journal) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto entry = console::ParseJournal(bytes);
  if (!entry) return;
  FUZZ_CHECK(entry->bytes.size() + 24 == bytes.size());
  FUZZ_CHECK(entry->bytes.size() <= (1u << 16));
  for (std::uint64_t fileSize : {std::uint64_t{0}, std::uint64_t{441}, std::uint64_t{1000},
                                 entry->offset, entry->offset + 441}) {
    if (!console::FitsRecordFile(*entry, fileSize, 441)) continue;
    FUZZ_CHECK(entry->offset <= fileSize);
    FUZZ_CHECK(!entry->bytes.empty());
    FUZZ_CHECK((entry->offset + entry->bytes.size()) % 441 == 0);
    FUZZ_CHECK(entry->offset % 441 == 0 || entry->offset == fileSize);
  }
}
