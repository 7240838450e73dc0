// Writes the data directory the page's tests start from into DIR: WORD.PAK
// with the first three cards of the terminal tests, and their two score
// lines, so the page's screens are those of tests/screens/.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kit/cards.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: web_fixture DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  const auto& all = kestrane::testkit::WordCards();
  std::vector<kestrane::pak::ScriptureCard> word(all.begin(), all.begin() + 3);
  std::ofstream(dir + "/WORD.PAK", std::ios::binary) << kestrane::testkit::PakOf(word);
  std::ofstream(dir + "/SCORE.DAT", std::ios::binary)
      << "\"12-20-2026\",\"09:15:02\",\"WORD\",\"R--V\",3,67\r\n"
         "\"12-21-2026\",\"14:05:33\",\"WORD\",\"V--R\",3,100\r\n";
  return 0;
}
