// What the command-line commands share: the streams and the command's name
// for messages, options, exit codes.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/failure.hpp"

namespace kestrane::cli::internal {

inline constexpr int Ok = 0;
inline constexpr int Failed = 1;
inline constexpr int UsageError = 2;
// import: done, but some cards or verses were refused (each reported).
inline constexpr int SomeRefused = 3;

// The usage lines of every command, as `kestrane` alone shows them.
extern const char* const kUsage;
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
  int Usage(const std::string& what) {
    Error() << what << "\n" << UsageTail(command);
    return UsageError;
  }
};

std::string FailureMessage(const console::Failure& f);

std::string BaseName(std::string_view path);

inline constexpr const char* kNoCp437Name =
    ": the name holds a character that code page 437 lacks, and the program keeps names in it\n";

// Options and positional arguments of one command.
struct Args {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value
  std::string bad;                                           // the first unknown option
};
// `valued` options take a value ("--format text" or "--format=text").
Args ParseArgs(const std::vector<std::string>& args, const std::vector<std::string>& flags,
               const std::vector<std::string>& valued);

bool Wants(const Args& a, std::initializer_list<std::string_view> names);

int Import(Io& io, const std::vector<std::string>& args);
int Export(Io& io, const std::vector<std::string>& args);
int SyncCommand(Io& io, const std::vector<std::string>& args);
int MergeDriver(Io& io, const std::vector<std::string>& args, bool pak);
int Scores(Io& io, const std::vector<std::string>& args);

}  // namespace kestrane::cli::internal
