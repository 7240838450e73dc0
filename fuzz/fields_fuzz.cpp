// The delimited-field reader: any text reads field by field to its end,
// raising nothing but failure 62, and never loops.
#include <string>

#include "console/failure.hpp"
#include "console/files.hpp"
#include "fuzz.hpp"

using namespace kestrane;

KESTRANE_FUZZ_TARGET(fields) {
  console::TextReader reader(std::string(reinterpret_cast<const char*>(data), size));
  std::size_t fields = 0;
  try {
    while (!reader.AtEnd()) {
      if (fields % 2)
        reader.ReadNumber();
      else
        reader.ReadField();
      FUZZ_CHECK(++fields <= size + 1);
    }
    reader.ReadField();
    FUZZ_CHECK(false);  // reading past the end must fail
  } catch (const console::Failure& f) {
    FUZZ_CHECK(f.number == 62);
  }
}
