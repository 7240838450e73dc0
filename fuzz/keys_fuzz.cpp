// The terminal key decoder: any bytes, split anywhere, decode without harm
// into well-formed key texts, and a decided byte is never decoded twice.
#include <chrono>
#include <string_view>

#include "fuzz.hpp"
#include "terminal/key_decoder.hpp"

using namespace kestrane;
using std::chrono::milliseconds;

KESTRANE_FUZZ_TARGET(keys) {
  if (size == 0) return;
  std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t split = data[0] % (all.size() + 1);
  std::string pending(all.substr(0, split));
  auto check = [](const terminal::DecodedKeys& d, std::size_t inputSize) {
    FUZZ_CHECK(d.consumed <= inputSize);
    for (const auto& key : d.keys) {
      const std::string& k = key.code;
      FUZZ_CHECK(k.size() == 1 || (k.size() == 2 && k[0] == '\0'));
      // A paste holds text and line ends only: never a control key.
      if (key.pasted)
        FUZZ_CHECK(k == "\r" ||
                   (k.size() == 1 && static_cast<unsigned char>(k[0]) >= 0x20 && k[0] != 0x7F));
    }
  };
  auto first = terminal::DecodeKeys(pending, milliseconds(0));
  check(first, pending.size());
  pending.erase(0, first.consumed);
  pending += all.substr(split);
  auto rest = terminal::DecodeKeys(pending, milliseconds(1000), {}, first.paste);
  check(rest, pending.size());
  FUZZ_CHECK(rest.consumed == pending.size());  // with the timeout passed all is decided
}
