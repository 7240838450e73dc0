// The command-line side of the program: kestrane with arguments. Each
// command, the text files of cards, the progress and score reports; it draws
// no screen. It uses pak/, study/, recall/, sync/, scores/, sound/ and text/.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace kestrane::cli {

// Runs `kestrane ARGS...` (argc > 1) and returns the exit code: 0 success,
// 1 the command failed, 2 a usage error. Names are used as given: relative
// to the current directory, or absolute.
int RunCommand(int argc, char** argv);
// The same, writing to the streams given instead of stdout and stderr.
int RunCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

// For a command run elsewhere (study, on its terminal): its --help text,
// and what its usage errors end with.
std::string HelpOf(std::string_view command);
std::string UsageErrorTail(std::string_view command);

}  // namespace kestrane::cli
