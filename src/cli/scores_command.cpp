// kestrane scores: the score log as a table, CSV or a chart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_kit.hpp"
#include "cli/score_text.hpp"
#include "pak/pak.hpp"

namespace kestrane::cli::internal {

namespace {

// The log read in pieces, however long it is: `piece` gets each one. The
// problem (the reason only) when it cannot be read.
console::Expected<void> ReadInPieces(int fd, const std::function<void(std::string_view)>& piece) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return console::WorkProblem(std::strerror(errno));
    if (n == 0) return {};
    piece(std::string_view(buf.data(), static_cast<std::size_t>(n)));
  }
}
}  // namespace

int Scores(Io& io, const Args& a) {
  if (a.positional.size() > 1) return io.Usage("give at most one score log");
  bool csv = a.Has("--csv"), chart = a.Has("--chart");
  if (csv && chart) return io.Usage("--csv and --chart cannot be used together");
  std::string path = a.positional.empty() ? ScoreLogName : a.positional[0];
  int fd =
      path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  std::string why;
  if (fd < 0) {
    why = std::strerror(errno);
    if (a.positional.empty() && errno == ENOENT)
      why += " (no drill has been finished in this directory yet)";
  } else if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    why = "is a directory";
  }
  auto fail = [&] {
    if (fd >= 0) ::close(fd);
    io.Error() << path << ": " << why << "\n";
    return Failed;
  };
  if (!why.empty()) return fail();
  // Output that cannot be written: a full disk is said; a reader that went
  // away (`| head`) is not, the command just ends.
  auto outputFailed = [&] {
    if (errno != EPIPE) io.Error() << "standard output: the scores could not be written\n";
    return Failed;
  };

  // The log is streamed: nothing of it is held but the line being read (and,
  // for the chart, the latest drills of each PAK).
  std::size_t nameWidth = TableNameWidth;
  if (!csv && !chart) {
    // The table's name column fits the longest name: a first pass finds it
    // where the log can be read twice; from a pipe it fits any name.
    if (S_ISREG(st.st_mode) && ::lseek(fd, 0, SEEK_SET) == 0) {
      ScoreLogReader widths;
      auto widest = [&](const LoggedScore& e) { nameWidth = std::max(nameWidth, e.pak.size()); };
      auto first = ReadInPieces(fd, [&](std::string_view p) { widths.Feed(p, widest); });
      if (!first) {
        why = first.error().what;
        return fail();
      }
      widths.Finish(widest);
      if (::lseek(fd, 0, SEEK_SET) != 0) {
        why = std::strerror(errno);
        return fail();
      }
    } else {
      nameWidth = std::max(nameWidth, std::size_t{12});
    }
  }

  ScoreLogReader reader;
  ScoreChartBuilder chartBuilder;
  if (!chart) io.out << (csv ? ScoreCsvHeader() : ScoreTableHeader(nameWidth));
  ScoreLogReader::Sink sink = [&](const LoggedScore& e) {
    if (chart)
      chartBuilder.Add(e);
    else
      io.out << (csv ? ScoreCsvRow(e) : ScoreTableRow(e, nameWidth));
  };
  // A reader that went away (`| head`) ends the reading too.
  auto read = ReadInPieces(fd, [&](std::string_view p) {
    if (io.out) reader.Feed(p, sink);
  });
  ::close(fd);
  fd = -1;
  if (!read) {
    why = read.error().what;
    return fail();
  }
  if (!io.out) return outputFailed();
  reader.Finish(sink);
  if (chart)
    io.out << (chartBuilder.Empty() ? std::string("No drills recorded yet.\n")
                                    : chartBuilder.Text());

  if (long long damaged = reader.DamagedCount()) {
    const auto& first = reader.FirstDamagedLines();
    auto& e = io.Error() << path << ": skipped " << damaged << " damaged "
                         << (damaged == 1 ? "line" : "lines") << " (";
    for (std::size_t i = 0; i < first.size(); ++i) e << (i ? ", " : "") << first[i];
    e << (damaged > static_cast<long long>(first.size()) ? ", ...)\n" : ")\n");
  }
  io.out.flush();
  return io.out ? Ok : outputFailed();
}
}  // namespace kestrane::cli::internal
