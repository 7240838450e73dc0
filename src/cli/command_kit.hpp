// What the command-line commands share: the streams and the command's name
// for messages, options, exit codes.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.hpp"
#include "base/failure.hpp"
#include "base/problem.hpp"

namespace kestrane::cli::internal {

inline constexpr int Ok = 0;
inline constexpr int Failed = 1;
inline constexpr int UsageError = 2;
// import: done, but some cards or verses were refused (each reported).
inline constexpr int SomeRefused = 3;

struct Io;
using Run = int (*)(Io& io, const console::Args& args);

// A row of the table of commands.
struct Command {
  std::string_view name;  // "import"; "" the drill itself
  std::span<const console::Option> options;
  std::string_view usage;       // its lines of the usage, each "kestrane import ...\n"
  std::string_view help;        // its part of --help, each line indented
  Run run = nullptr;            // none: a line of the usage only
  std::string_view alias = {};  // "merge-pak", "-V"
  // Every word after the name is its own (file names, a command name):
  // no options and no --help of its own.
  bool wordsOnly = false;
};

// Every command, in the order of the usage and the help.
std::span<const Command> CommandTable();
// The command called `name` (or its alias), none for another name.
const Command* FindCommand(std::string_view name);

// One command's usage lines ("Usage: kestrane due ..."), the whole usage
// for an unknown one.
std::string CommandUsage(std::string_view command);
// One command's usage lines and what its options do.
std::string CommandHelp(std::string_view command);
// What every usage error ends with: the command's usage and where to read more.
std::string UsageTail(std::string_view command);

struct Io {
  std::ostream& out;
  std::ostream& err;
  std::string command;

  // "kestrane: import: WORD.PAK: Disk full"
  std::ostream& Error() {
    err << "kestrane: ";
    if (!command.empty()) err << command << ": ";
    return err;
  }
  // What is wrong, then the command's usage: UsageError.
  int Usage(const std::string& what);
  // The exit code of a problem, said: a usage problem as Usage does, any
  // other on one line (Failed).
  int Report(const console::Problem& p);
};

std::string FailureMessage(const console::Failure& f);

std::string BaseName(std::string_view path);

// Said after a name (a line of its own ends with a line feed after it).
inline constexpr const char* kNoCp437Name =
    ": the name holds a character that code page 437 lacks, and the program keeps names in it";

using console::Args;

int Import(Io& io, const Args& a);
int Export(Io& io, const Args& a);
int SyncCommand(Io& io, const Args& a);
int MergeDriver(Io& io, const std::vector<std::string>& args, bool pak);
int Scores(Io& io, const Args& a);

}  // namespace kestrane::cli::internal
