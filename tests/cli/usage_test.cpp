// Every command's usage in one style: a usage error names what is wrong and
// shows that command's usage lines (exit 2); --help and `kestrane help CMD`
// show its part of the help.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "cli_run.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;
using testkit::TempDir;

// The exit code, or -1 when the shell did not exit normally, with copies of what the command wrote
// to each stream.
struct Outcome {
  int code;
  std::string out, err;
};

// The real binary (study runs on its terminal outside the command table).
Outcome Binary(const TempDir& dir, const std::string& args) {
  // The arguments are left unquoted so that the shell splits them and turns '' into an empty
  // argument. The directory and the program are in single quotes, so neither path may contain one.
  // Each run overwrites out and err in the directory, which is why both are read back before
  // returning.
  std::string command =
      "cd '" + dir.path + "' && '" + testkit::Binary() + "' " + args + " > out 2> err < /dev/null";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("out"), dir.Read("err")};
}

TEST(Usage, EachCommandsErrorNamesTheArgumentAndShowsItsOwnUsage) {
  struct Case {
    const char* command;
    const char* args;
    const char* says;
  };
  // The PAKs and the text file named in the cases are never created here, so each error has to
  // come from the arguments alone.
  TempDir dir;
  for (const Case& c : {
           Case{"import", "--bogus", "unknown option --bogus"},
           Case{"import", "--duplicates twice a.txt A.PAK", "--duplicates is update, add or skip"},
           Case{"export", "--format morse A.PAK", "--format is tsv, text or prompts"},
           Case{"scores", "--csv --chart", "--csv and --chart cannot be used together"},
           Case{"due", "--new lots", "--new takes a whole number of cards, not lots"},
           Case{"progress", "--cram", "--cram and --new are for study"},
           Case{"progress", "--cram --all", "--cram and --new are for study"},
           Case{"progress", "--svg ''", "--svg needs a file name"},
           Case{"progress", "--all", "--all is for --map"},
           Case{"progress", "--map --chart", "--map and --chart cannot be used together"},
           Case{"progress", "--map --csv --svg M.SVG", "--csv and --svg cannot be used together"},
           Case{"progress", "--map --svg REVIEW.DAT",
                "--svg REVIEW.DAT: will not write over the program's own files"},
           Case{"progress", "--retention-curve --words",
                "--retention-curve cannot be used with --map or --words"},
           Case{"progress", "--words --chart", "--words goes with --csv only"},
           Case{"samples", "extra", "takes no arguments, not extra"},
           Case{"study", "--type --hints", "--type and --hints are two ways of answering"},
           Case{"study", "--type=morse", "--type is letters or words, not morse"},
       }) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    Outcome r = Binary(dir, std::string(c.command) + " " + c.args);
    EXPECT_EQ(r.code, 2);
    Outcome help = Binary(dir, std::string("help ") + c.command);
    ASSERT_EQ(help.code, 0);
    // The usage is the help up to its first blank line; the + 1 keeps the newline that ends its
    // last line. With no blank line, npos + 1 wraps to 0 and the usage is empty, which the next
    // check reports.
    const std::string usage = help.out.substr(0, help.out.find("\n\n") + 1);
    EXPECT_TRUE(usage.starts_with(std::string("Usage: kestrane ") + c.command + " ")) << usage;
    // One line saying what is wrong, then the command's usage.
    const std::string first = r.err.substr(0, r.err.find('\n') + 1);
    // The wording is compared only as a prefix, so the first line may say more than the case
    // gives. The comparison after it covers the whole of standard error, so nothing may stand
    // between or after the expected parts.
    EXPECT_TRUE(first.starts_with(std::string("kestrane: ") + c.command + ": " + c.says)) << r.err;
    EXPECT_EQ(r.err, first + usage + "Try 'kestrane help " + c.command + "' for more.\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(Usage, HelpOfACommandIsItsOwnWhicheverWayAskedFor) {
  TempDir dir;
  for (const char* command :
       {"import", "export", "scores", "study", "due", "progress", "samples"}) {
    SCOPED_TRACE(command);
    Outcome asked = Binary(dir, std::string(command) + " --help");
    Outcome help = Binary(dir, std::string("help ") + command);
    EXPECT_EQ(asked.code, 0);
    EXPECT_EQ(asked.out, help.out);
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: kestrane ") + command)) << help.out;
    EXPECT_NE(help.out.find(std::string("\n  ") + command), std::string::npos) << help.out;
    // Both sides are true for a command other than scores, whose help must lack this line, and
    // both are false for scores, whose help must have it. One comparison thus checks both
    // directions.
    EXPECT_EQ(help.out.find("kestrane scores [--csv") == std::string::npos,
              std::string(command) != "scores");  // no other command's lines
  }
  auto nosuch = RunKestrane({"help", "nosuch"});
  EXPECT_EQ(nosuch.code, 2);
  EXPECT_NE(nosuch.err.find("no command 'nosuch'"), std::string::npos) << nosuch.err;
  auto whole = RunKestrane({"help"});
  EXPECT_EQ(whole.code, 0);
  EXPECT_NE(whole.out.find("Commands:"), std::string::npos);
}

}  // namespace
}  // namespace kestrane
