// The command-line side of the program: kestrane with arguments. Each
// command, the text files of cards, the progress and score reports; it draws
// no screen. It uses pak/, study/, recall/, sync/, scores/, sound/ and text/.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "base/command_line.hpp"

namespace kestrane::cli {

// Runs `kestrane ARGS...` (argc > 1) and returns the exit code: 0 success,
// 1 the command failed, 2 a usage error. Names are used as given: relative
// to the current directory, or absolute.
//
// `kestrane study` runs on the program's own terminal, wired above this
// library: `front.study` is given the words after "study" as read against
// its options (recall::StudyOptions).
struct FrontEnd {
  int (*study)(const console::Args& args) = nullptr;
};
int RunCommand(int argc, char** argv, const FrontEnd& front = {});
// The same, writing to the streams given instead of stdout and stderr.
int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err,
               const FrontEnd& front = {});

// For a command run elsewhere (study, on its terminal): what its usage
// errors end with.
std::string UsageErrorTail(std::string_view command);

}  // namespace kestrane::cli
