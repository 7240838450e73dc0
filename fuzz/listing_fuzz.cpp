// The listing's name formatting: any name gives an entry of at least 18
// columns that a person can read the name back from.
#include <string>

#include "fuzz.hpp"
#include "selection/listing.hpp"

using namespace kestrane;

KESTRANE_FUZZ_TARGET(listing) {
  if (size == 0) return;
  std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  bool dir = data[0] & 1;
  std::string entry = console::FormatListingEntry({name, dir});
  FUZZ_CHECK(entry.size() >= 18);
  FUZZ_CHECK(entry.substr(entry.size() - 6) == (dir ? "<DIR> " : "      "));
  if (entry.size() == 18) {
    // The 8.3 form: the name's base and extension, blanks between.
    auto dot = name.rfind('.');
    std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    FUZZ_CHECK(entry.compare(0, base.size(), base) == 0);
  } else {
    FUZZ_CHECK(entry.compare(0, name.size(), name) == 0);
  }
}
