// The table of commands: every command in it has usage lines and help of
// its own, an option it does not know is named back, and --help is made
// from the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "cli/command_kit.hpp"
#include "cli_run.hpp"

namespace kestrane {
namespace {

using testkit::RunKestrane;

TEST(CommandTable, EveryCommandHasUsageAndHelpAndNamesAnUnknownOption) {
  const std::string whole = RunKestrane({"--help"}).out;
  int commands = 0;
  for (const cli::internal::Command& c : cli::internal::CommandTable()) {
    if (!c.run || c.wordsOnly) continue;
    ++commands;
    const std::string name(c.name);
    SCOPED_TRACE(name);
    ASSERT_FALSE(c.usage.empty());
    ASSERT_FALSE(c.help.empty());
    EXPECT_TRUE(c.usage.starts_with("kestrane " + name + " ") ||
                c.usage == "kestrane " + name + "\n");
    // Its part of the whole help, and its usage lines, are what --help shows.
    EXPECT_NE(whole.find(std::string(c.help)), std::string::npos);
    auto help = RunKestrane({name, "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kestrane " + name)) << help.out;
    EXPECT_NE(help.out.find(std::string(c.help)), std::string::npos) << help.out;
    EXPECT_EQ(RunKestrane({"help", name}).out, help.out);
    // An unknown option, alone or among good words, names itself.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{name, "--no-such-option"},
          std::vector<std::string>{name, "A.PAK", "--no-such-option=3", "B.PAK"}}) {
      auto r = RunKestrane(words);
      EXPECT_EQ(r.code, 2);
      EXPECT_TRUE(r.err.starts_with("kestrane: " + name + ": unknown option " +
                                    words[words.size() == 2 ? 1 : 2] + "\n"))
          << r.err;
      EXPECT_NE(r.err.find("Usage: kestrane " + name), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_GE(commands, 9);  // import ... sync: the table is the one that runs them
  // A value left out is named as the command's table calls it.
  for (const auto& [words, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"study", "--pause"}, "--pause needs a factor (1.2"},
           {{"export", "-o"}, "-o needs a value"},
           {{"progress", "--svg"}, "--svg needs a file name"},
       }) {
    auto r = RunKestrane(words);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.starts_with("kestrane: " + words[0] + ": " + says)) << r.err;
  }
}

TEST(CommandTable, OptionsAreReadOneWay) {
  using console::Option;
  using console::Takes;
  const Option options[] = {{"--force"},
                            {"--output", Takes::Value, "-o"},
                            {"--type", Takes::JoinedValue},
                            {"--svg", Takes::Value, {}, "a file name"}};
  struct Case {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{
           {{"-o", "X", "A", "--force"}, {{"--output", "X"}, {"--force", ""}}, {"A"}, ""},
           {{"--output=X", "-"}, {{"--output", "X"}}, {"-"}, ""},
           {{"--type", "words"}, {{"--type", ""}}, {"words"}, ""},  // never the next word
           {{"--type=words"}, {{"--type", "words"}}, {}, ""},
           {{"--", "--force", "-o"}, {}, {"--force", "-o"}, ""},
           {{"--force=yes"}, {}, {}, "unknown option --force=yes"},
           {{"A", "-x"}, {}, {}, "unknown option -x"},
           {{"-o"}, {}, {}, "-o needs a value"},
           {{"--svg"}, {}, {}, "--svg needs a file name"},
       }) {
    SCOPED_TRACE(c.words[0]);
    auto a = console::ParseOptions(options, c.words);
    if (!c.problem.empty()) {
      ASSERT_FALSE(a);
      EXPECT_EQ(a.error().what, c.problem);
      EXPECT_EQ(a.error().kind, console::Problem::Kind::Usage);
      continue;
    }
    ASSERT_TRUE(a) << a.error().what;
    EXPECT_EQ(a->options, c.options);
    EXPECT_EQ(a->positional, c.positional);
  }
}

}  // namespace
}  // namespace kestrane
