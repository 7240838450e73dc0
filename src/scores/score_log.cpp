#include "scores/score_log.hpp"

#include <algorithm>
#include <string>

#include "scores/scores.hpp"
#include "state/program.hpp"

namespace kestrane::scores {

namespace {
constexpr std::size_t ChunkSize = 4096;
}  // namespace

std::vector<ScoreEntry> RecentEntries(const console::FileSystem& fs, std::string_view name,
                                      std::size_t count) {
  std::vector<ScoreEntry> found;  // newest first
  if (count == 0) return found;
  std::uint64_t pos = fs.Size(name);
  // `carry` is the start of the line that runs on past the chunk just read;
  // it never holds a line end.
  std::string carry;
  bool carryTooLong = false;
  bool unterminated = true;  // the segment after the file's last line end

  auto emit = [&](std::string_view head) {
    bool bad = carryTooLong || unterminated || head.size() + carry.size() > MaxLineLength;
    if (!bad) {
      std::string line(head);
      line += carry;
      if (auto e = ParseScoreLine(line)) found.push_back(std::move(*e));
    }
    carry.clear();
    carryTooLong = false;
    unterminated = false;
  };

  while (pos > 0 && found.size() < count) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(ChunkSize, pos));
    pos -= n;
    std::string buf = fs.ReadRange(name, pos, n);
    std::size_t end = buf.size();
    for (std::size_t i = buf.size(); i-- > 0 && found.size() < count;) {
      if (buf[i] != '\n') continue;
      emit(std::string_view(buf).substr(i + 1, end - i - 1));
      end = i;
    }
    if (found.size() >= count) break;
    if (carryTooLong || end + carry.size() > MaxLineLength) {
      carry.clear();
      carryTooLong = true;
    } else {
      carry.insert(0, buf, 0, end);
    }
  }
  if (pos == 0 && found.size() < count) emit({});  // the file's first line
  std::reverse(found.begin(), found.end());
  return found;
}

void RecordScore(Program& p, std::string_view logText) {
  auto& fs = p.con.files();
  std::string line = FormatScoreLine(p.con.Now(), p.st.PakFileName, logText, p.st.PakRecordCount,
                                     p.st.ScorePercent);
  // Appended in one write under the log's lock: programs finishing drills
  // at once each keep their line, and one cut short by a crash stays apart.
  fs.Append(ScoreLogName, line);
}

}  // namespace kestrane::scores
