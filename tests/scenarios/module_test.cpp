// The program's modules as a packager or a half-finished install leaves
// them: of another interface, cut short, empty, of another program, damaged,
// missing. Each is refused with a message naming the file, before any of
// its code runs (the wrong modules end the process with 77 if it does),
// and the commands that need no module still work. Then which libraries
// each command maps.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "testkit.hpp"

namespace kestrane {
namespace {

namespace fs = std::filesystem;
using testkit::TempDir;

// How one command ended: its exit status, or 128 plus the signal number if a signal ended it, with
// what it wrote to standard error. What it wrote to standard output stays in out.txt.
struct Outcome {
  int code;
  std::string err;
};

// Runs the shell command `command` in `dir`, standard error kept.
Outcome Shell(const TempDir& dir, const std::string& command) {
  // The redirections belong to the command after `&&`, so both files are created in `dir`, and the
  // next call overwrites them. Input from /dev/null means a command that asks for a key meets end
  // of file instead of waiting. The path stands in single quotes and so must hold none itself.
  int status = std::system(
      ("cd '" + dir.path + "' && " + command + " < /dev/null > out.txt 2> err.txt").c_str());
  std::ifstream in(dir.Path("err.txt"));
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The status is that of the shell `system` starts. A shell reports a child's death by signal as
  // 128 plus its number too, so a command ended by signal 11 gives 139 by either way.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), err};
}

// The whole file, byte for byte; one that can't be opened gives an empty string, not an error.
std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order of these two matters: kText is read through kBuilt, and constants of one source file
// are initialised from the top down.
const fs::path kBuilt = fs::path(KESTRANE_BINARY).parent_path();
const std::string kText = Bytes(kBuilt / "kestrane-text.so");

TEST(Modules, EveryWrongTextModuleIsRefusedWithItsReasonAndTheRestStillWorks) {
  std::string damaged = kText;
  // Three 0xff bytes at the low end of the 64-bit offset make it at least 16,777,215, beyond the
  // end of a smaller file. The ELF magic at the front is untouched, so the refusal has to come
  // from checking the headers against the file's size.
  damaged[0x28] = damaged[0x29] = damaged[0x2a] = '\xff';  // where the section headers start
  std::string otherName = Bytes(kBuilt / "kestrane-bible.so");
  struct Case {
    const char* what;
    // Written out even when it has no bytes: the "empty" case puts a file of length zero in the
    // module's place.
    std::string bytes;  // nothing: no module at all
    const char* reason;
  };
  // The lengths choose which check answers. Forty bytes is less than the 64-byte ELF header, while
  // half a module still has its header whole. The shell script is 118 bytes, long enough that its
  // first bytes, not its length, give it away.
  const Case cases[] = {
      {"an older interface", Bytes(KESTRANE_WRONG_MODULES "/wrong-old.so"),
       "it has interface version 1"},
      {"a table of another size", Bytes(KESTRANE_WRONG_MODULES "/wrong-size.so"),
       "(table of 8 bytes); this program needs version"},
      {"another build", Bytes(KESTRANE_WRONG_MODULES "/wrong-build.so"),
       "it is of build \"0.0.0-other\"; this program is of build"},
      {"a library of another program", Bytes(KESTRANE_WRONG_MODULES "/wrong-foreign.so"),
       "it carries no stamp: it is not a module of this program"},
      {"the Bible module in its place", otherName,
       "it is the \"bible\" module, not the \"text\" one"},
      {"cut short", kText.substr(0, kText.size() / 2), "the file is cut short or damaged"},
      {"cut to its first bytes", kText.substr(0, 40), "too short for a shared library"},
      {"empty", "", "the file is empty"},
      {"not ELF", "#!/bin/sh\n" + std::string(100, '#') + "\nexit 0\n", "it is not an ELF file"},
      {"damaged headers", damaged, "the file is cut short or damaged"},
  };
  // Each case gets its own directory and its own copy of the program, because modules are looked
  // for beside the program: the wrong one is found there, and the build tree's good one is not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    fs::create_directory(d.Path("bin"));
    fs::copy_file(KESTRANE_BINARY, d.Path("bin/kestrane"));
    d.Write("bin/kestrane-text.so", c.bytes);
    d.Write("PLAIN.TSV", "Ps 23:1\tThe Lord is my shepherd\n");
    // The É is two bytes of UTF-8, and this is what makes the import need the text module; the
    // plain ASCII file above is imported without it.
    d.Write("ACCENTS.TSV", "Ps 23:1\tL'\xc3\x89ternel est mon berger\n");
    // The full path is expected although the program is started as bin/kestrane.
    const std::string refused = "refused the text module " + d.Path("bin/kestrane-text.so") + ": ";

    auto typed = Shell(d, "bin/kestrane study --type PLAIN.TSV");
    EXPECT_EQ(typed.code, 1) << typed.err;
    EXPECT_NE(typed.err.find(refused), std::string::npos) << typed.err;
    EXPECT_NE(typed.err.find(c.reason), std::string::npos) << typed.err;
    EXPECT_NE(typed.err.find("reinstall KESTRANE (`make install`"), std::string::npos) << typed.err;

    auto accents = Shell(d, "bin/kestrane import ACCENTS.TSV ACCENTS.PAK");
    EXPECT_EQ(accents.code, 1) << accents.err;
    EXPECT_NE(accents.err.find(refused), std::string::npos) << accents.err;
    EXPECT_FALSE(fs::exists(d.Path("ACCENTS.PAK")));

    // This also makes the PAK that `due` reads next, so it must come first.
    auto plain = Shell(d, "bin/kestrane import PLAIN.TSV PLAIN.PAK");
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_EQ(fs::file_size(d.Path("PLAIN.PAK")), 441u);
    auto due = Shell(d, "bin/kestrane due PLAIN.PAK");
    // The status of `due` is left open apart from 77, which would mean that the wrong module's
    // code had run.
    EXPECT_NE(due.code, 77) << due.err;
    EXPECT_EQ(due.err, "");
  }
}

TEST(Modules, AMissingModuleSaysWhereItWasLookedForAndWhatBringsIt) {
  TempDir d;
  fs::create_directory(d.Path("bin"));
  fs::copy_file(KESTRANE_BINARY, d.Path("bin/kestrane"));
  d.Write("ACCENTS.TSV", "Ps 23:1\tL'\xc3\x89ternel est mon berger\n");
  d.Write("PLAIN.TSV", "Ps 23:1\tThe Lord is my shepherd\n");
  // Normalising works on the text alone, so the directory need not exist. It folds away any "..",
  // as the message must too: the check for "/../" below holds it to that.
  const std::string installed =
      fs::path(d.path + "/bin/" KESTRANE_MODULE_RELDIR).lexically_normal().string();
  auto r = Shell(d, "bin/kestrane import ACCENTS.TSV ACCENTS.PAK");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the text module kestrane-text.so (Unicode text and HTML, through ICU and "
                       "gumbo) is not installed with the program (looked beside it and in " +
                       installed + "/); reinstall KESTRANE"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("/../"), std::string::npos) << r.err;
  auto plain = Shell(d, "bin/kestrane import PLAIN.TSV PLAIN.PAK");
  EXPECT_EQ(plain.code, 0) << plain.err;
  // A Bible import opens the text module as well, so a good one is put in place first; the Bible
  // module is then the one found missing.
  d.Write("bin/kestrane-text.so", kText);
  auto bible = Shell(d, "bin/kestrane import --bible list");
  EXPECT_EQ(bible.code, 1);
  EXPECT_NE(bible.err.find("the bible module kestrane-bible.so (Bibles, through SWORD) is not "
                           "installed with the program"),
            std::string::npos)
      << bible.err;
}

// The speech module is checked as the others are: a wrong one, or none,
// ends the commands that speak with the reason, before anything is spoken,
// written or shown.
TEST(Modules, AWrongOrMissingSpeechModuleEndsTheCommandsThatSpeak) {
  const std::string speech = Bytes(kBuilt / "kestrane-speech.so");
  struct Case {
    const char* what;
    // Optional, so that no file and an empty file stay different cases.
    std::optional<std::string> bytes;  // nothing: no module at all
    const char* says;
  };
  const Case cases[] = {
      {"the text module in its place", kText, "it is the \"text\" module, not the \"speech\" one"},
      {"cut short", speech.substr(0, speech.size() / 3), "the file is cut short or damaged"},
      {"missing", std::nullopt,
       "the speech module kestrane-speech.so (speech and audio files, through espeak-ng and "
       "libsndfile) is not installed with the program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    fs::create_directory(d.Path("bin"));
    fs::copy_file(KESTRANE_BINARY, d.Path("bin/kestrane"));
    // A good text module, so that the speech module is the only thing wrong.
    d.Write("bin/kestrane-text.so", kText);
    if (c.bytes) d.Write("bin/kestrane-speech.so", *c.bytes);
    fs::copy_file(KESTRANE_SOURCE_DIR "/samples/PSALM23.PAK", d.Path("PSALM23.PAK"));
    // The path is named only when there is a file to refuse; for the missing module `says` carries
    // the whole check.
    const std::string refused =
        c.bytes ? "refused the speech module " + d.Path("bin/kestrane-speech.so") + ": " : "";

    // The two commands would leave different traces, the directory out and REVIEW.DAT; neither may
    // exist after the loop.
    for (const char* command : {"bin/kestrane export --format audio PSALM23.PAK out",
                                "KESTRANE_SOUND=on bin/kestrane study --listen PSALM23.PAK"}) {
      SCOPED_TRACE(command);
      auto r = Shell(d, command);
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_NE(r.err.find(refused), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("reinstall KESTRANE (`make install`"), std::string::npos) << r.err;
      EXPECT_EQ(d.Read("out.txt"), "");
    }
    EXPECT_FALSE(fs::exists(d.Path("out")));
    EXPECT_FALSE(fs::exists(d.Path("REVIEW.DAT")));
    // Silence needs no module.
    auto quiet = Shell(d, "KESTRANE_SOUND=off bin/kestrane study --listen PSALM23.PAK");
    EXPECT_EQ(quiet.err.find("speech module"), std::string::npos) << quiet.err;
  }
}

// What the dynamic loader opened for a command of the build tree's program.
std::string Opened(const TempDir& d, const std::string& args) {
  // LD_DEBUG=files makes the glibc loader log each file it opens to standard error, which Shell
  // keeps in err.txt. The exit status is dropped, as only the log matters here.
  Shell(d, "LD_DEBUG=files '" + std::string(KESTRANE_BINARY) + "' " + args);
  return d.Read("err.txt");
}

// The import comes first because it makes the PAK that the typed study opens. The names that must
// appear are checked too: without them an empty log would pass every check for absence.
TEST(Modules, ATsvImportAndTypedStudyNeverMapTheBibleLibrary) {
  TempDir d;
  d.Write("ACCENTS.TSV", "Ps 23:1\tL'\xc3\x89ternel est mon berger\n");
  for (const char* args : {"import ACCENTS.TSV ACCENTS.PAK", "study --type ACCENTS.PAK"}) {
    SCOPED_TRACE(args);
    std::string opened = Opened(d, args);
    EXPECT_NE(opened.find("kestrane-text.so"), std::string::npos) << opened;
    EXPECT_NE(opened.find("libicuuc"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("kestrane-bible.so"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("libsword"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("kestrane-speech.so"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("libespeak"), std::string::npos) << opened;
  }
  // The counterpart: a command that does need SWORD shows libsword in the log, so its absence
  // above means something.
  std::string bible = Opened(d, "import --bible list");
  EXPECT_NE(bible.find("kestrane-text.so"), std::string::npos) << bible;
  EXPECT_NE(bible.find("libsword"), std::string::npos) << bible;
}

}  // namespace
}  // namespace kestrane
