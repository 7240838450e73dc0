// kestrane samples: the sample PAKs put into the current directory.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kestrane::cli {

// The folder of the sample PAKs for the program at `executable`: the
// share/kestrane/samples beside its bin/ when installed, else the copy
// kestrane-samples/ beside a program in its build tree. Empty when neither
// is there.
std::string SamplesDirectory(const std::string& executable);

// Copies each sample PAK into the current directory unless a file of that
// name is there already. 0 when every sample was written or left, 1 when
// one could not be written, 2 a usage error.
int Samples(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kestrane::cli
