// kestrane samples: the sample PAKs put into the current directory, never
// over a file that is there.
#include "cli/samples.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/command_kit.hpp"

namespace kestrane::cli {

namespace fs = std::filesystem;

#ifndef KESTRANE_SAMPLES_RELDIR
#define KESTRANE_SAMPLES_RELDIR "../share/kestrane/samples"
#endif

// The installed samples (the data folder, relative to the program's own),
// or in a build tree the copy beside the program.
std::string SamplesDirectory(const std::string& executable) {
  std::error_code ec;
  if (executable.empty()) return {};
  const fs::path dir = fs::path(executable).parent_path();
  for (const fs::path& candidate :
       {(dir / KESTRANE_SAMPLES_RELDIR).lexically_normal(), dir / "kestrane-samples"})
    if (fs::is_directory(candidate, ec)) return candidate.string();
  return {};
}

namespace {

enum class Copied { Written, AlreadyThere };

// Writes `data` to a new file `name`; a file of that name (even a dangling
// link) is left alone. A file only partly written is removed again, and
// the problem (the reason only) given.
console::Expected<Copied> WriteNew(const std::string& name, const std::string& data) {
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return Copied::AlreadyThere;
    return console::WorkProblem(std::strerror(errno));
  }
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  int writeError = done < data.size() ? errno : 0;
  if (::close(fd) != 0 && writeError == 0) writeError = errno;
  if (writeError == 0) return Copied::Written;
  ::unlink(name.c_str());
  return console::WorkProblem(std::strerror(writeError));
}

}  // namespace

int Samples(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    out << internal::CommandHelp("samples");
    return 0;
  }
  if (!args.empty()) {
    err << "kestrane: samples: takes no arguments, not " << args[0] << "\n"
        << internal::UsageTail("samples");
    return 2;
  }
  std::error_code ec;
  const std::string dir = SamplesDirectory(fs::read_symlink("/proc/self/exe", ec).string());
  std::vector<fs::path> paks;
  if (!dir.empty())
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.is_regular_file(ec) && e.path().extension() == ".PAK") paks.push_back(e.path());
  if (paks.empty()) {
    err << "kestrane: samples: the sample PAKs are not installed beside the program"
           " (share/kestrane/samples)\n";
    return 1;
  }
  std::sort(paks.begin(), paks.end());

  int status = 0;
  for (const auto& pak : paks) {
    const std::string name = pak.filename().string();
    std::ifstream in(pak, std::ios::binary);
    std::string data;
    if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    console::Expected<Copied> result =
        in ? WriteNew(name, data) : console::WorkProblem("the sample itself cannot be read");
    if (!result) {
      err << "kestrane: samples: " << name << ": " << result.error().what << "\n";
      status = 1;
    } else if (*result == Copied::Written) {
      out << "Wrote " << name << ".\n";
    } else {
      out << "Left " << name << " as it is: a file of that name is already here.\n";
    }
  }
  return status;
}

}  // namespace kestrane::cli
