// kestrane export: a PAK's cards as TSV, text or a prompt sheet.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/cp437.hpp"
#include "base/failure.hpp"
#include "cli/card_text.hpp"
#include "cli/command_kit.hpp"
#include "cli/export_audio.hpp"
#include "cli/prompt_text.hpp"
#include "pak/record.hpp"
#include "storage/files.hpp"

namespace kestrane::cli::internal {

// Checks the options, reads one whole PAK into memory, decodes it record by record and hands the
// cards to one text formatter, or to ExportAudio, which takes over the rest. Usage errors come
// before the file system is touched, and the PAK's size, length and content are checked before a
// record is decoded. The text is built in full before the output is opened, so a bad PAK leaves an
// existing output file as it was.
int Export(Io& io, const Args& given) {
  Args a = given;
  std::string format = "tsv", output;
  AudioExport audio;  // --format audio
  for (const auto& [n, v] : a.options) {
    if (n == "--format") format = v;
    if (n == "--output") output = v;
    if (n == "--voice") audio.voice = v;
    if (n == "--rate") audio.rate = v;
  }
  audio.ogg = a.Has("--ogg");
  if (format == "audio") {
    if (a.positional.size() != 2) return io.Usage("give the one PAK to speak and a directory");
    audio.dir = a.positional[1];
    // With the directory taken off, the check for exactly one PAK below holds for audio as for the
    // other formats.
    a.positional.pop_back();
  } else if (audio.ogg || !audio.voice.empty() || !audio.rate.empty()) {
    return io.Usage("--ogg, --voice and --rate go with --format audio");
  }
  if (a.positional.size() != 1) return io.Usage("give the one PAK to export");
  if (format != "tsv" && format != "text" && format != "prompts" && format != "audio")
    return io.Usage("--format is tsv, text or prompts, or audio with a directory, not " + format);

  console::FileSystem fs(".");
  std::string name, shown = a.positional[0];
  std::string data;
  try {
    auto programName = console::Utf8ToCp437(a.positional[0]);
    if (!programName) {
      io.Error() << a.positional[0] << kNoCp437Name << "\n";
      return Failed;
    }
    console::FileSystem::CheckName(*programName);
    name = fs.Resolve(*programName);
    // From here messages show the resolved name; a failure before this line shows the name as it
    // was typed.
    shown = console::Cp437ToUtf8(name);
    // Read without opening for writing: a missing PAK must not be created.
    if (auto why = pak::WhyTooLargeForAPak(fs.Size(name))) {
      io.Error() << shown << ": " << *why << "\n";
      return Failed;
    }
    data = fs.ReadAll(name);
  } catch (const console::Failure& f) {
    io.Error() << shown << ": " << FailureMessage(f) << "\n";
    return Failed;
  }
  // The loop below cuts the data into whole records, so a remainder would be lost without a word.
  // An empty file has remainder 0 and passes on to WhyNoPak.
  if (data.size() % pak::RecordLength != 0) {
    io.Error() << shown << ": " << data.size() << " bytes is not a whole number of "
               << pak::RecordLength << "-byte records; it is no PAK, or a damaged one\n";
    return Failed;
  }
  if (auto why = pak::WhyNoPak(data)) {
    io.Error() << shown << ": " << *why << "\n";
    return Failed;
  }
  std::size_t count = data.size() / pak::RecordLength;
  std::vector<pak::ScriptureCard> cards;
  for (std::size_t i = 0; i < count; ++i)
    cards.push_back(
        pak::DecodeRecord(std::string_view(data).substr(i * pak::RecordLength, pak::RecordLength)));

  std::string base = BaseName(name);
  if (format == "audio") {
    // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
    audio.pakBase = shown.substr(shown.rfind('/') + 1);
    return ExportAudio(io, cards, audio);
  }
  // Only the TSV gets the name up to its first dot: "PS23.PAK" becomes "PS23", and a name with no
  // dot stays whole.
  std::string text = format == "prompts" ? ExportPrompts(cards, base)
                     : format == "text"  ? ExportText(cards, base)
                                         : ExportTsv(cards, base.substr(0, base.find('.')));
  if (output.empty() || output == "-") {
    io.out << text;
    // Flushed before the test, since buffered text that cannot be written shows as an error only
    // then.
    io.out.flush();
    if (!io.out) {
      io.Error() << "standard output: the cards could not be written\n";
      return Failed;
    }
    return Ok;
  }
  // Opened without truncating until it is known not to be the PAK itself
  // (by any name or link) nor any other PAK.
  if (console::MatchesPattern("*.PAK", BaseName(output))) {
    io.Error() << output << ": will not write over a PAK; give the output another name\n";
    return Failed;
  }
  struct stat in {
  }, out{};
  if (::stat(fs.PathOf(name).c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 &&
      in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    io.Error() << output << ": is the PAK being exported\n";
    return Failed;
  }
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << text;
  // Closing writes out what is still buffered, so the test comes after it.
  file.close();
  if (!file) {
    io.Error() << output << ": " << std::strerror(errno) << "\n";
    return Failed;
  }
  return Ok;
}
}  // namespace kestrane::cli::internal
