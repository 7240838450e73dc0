// tools/install-deps against a stand-in dpkg-query, apt-get and sudo: what
// it counts as installed, what it installs and how, and what it says when
// it may not install.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "kit/nobody.hpp"
#include "testkit.hpp"

namespace kestrane {
namespace {

using testkit::TempDir;

const std::string kSource = std::string(KESTRANE_SOURCE_DIR) + "/tools/install-deps";

// The four packages below in the states dpkg gives them: never heard of,
// not installed, removed with its settings kept, unpacked but not set up.
// Every other package of the list is installed; libncurses-dev is named
// with its architecture and cmake is on hold, as dpkg does.
const char* const kStates =
    "tmux none\n"
    "libgtest-dev un\n"
    "googletest rc\n"
    "clang iU\n";
const std::string kMissing = "libgtest-dev googletest tmux clang";  // in the script's order

// A folder of stand-ins put first on PATH. apt-get notes each call in
// `log` and "installs" by taking the package out of `states`; sudo -n works
// only when `sudo-ok` exists.
struct FakeSystem {
  TempDir d;
  FakeSystem() {
    Script("dpkg-query",
           "[ \"$1\" = -W ] || exit 2; case $2 in -f=*) ;; *) exit 2 ;; esac; shift 2\n"
           "rc=0\n"
           "for p; do\n"
           "  st=$(awk -v p=\"$p\" '$1 == p { print $2 }' " +
               d.Path("states") +
               ")\n"
               "  case $st in\n"
               "    none) echo \"dpkg-query: no packages found matching $p\" >&2; rc=1 ;;\n"
               "    '') case $p in libncurses-dev) echo \"ii  $p:amd64\" ;; cmake) echo \"hi  $p\" "
               ";;\n"
               "        *) echo \"ii  $p\" ;; esac ;;\n"
               "    *) echo \"$st  $p\" ;;\n"
               "  esac\n"
               "done\n"
               "exit $rc\n");
    Script("apt-get", "echo \"apt-get [$DEBIAN_FRONTEND] $*\" >> " + d.Path("log") +
                          "\n"
                          "for a; do\n"
                          "  grep -v \"^$a \" " +
                          d.Path("states") + " > " + d.Path("states.new") +
                          "\n"
                          "  cat " +
                          d.Path("states.new") + " > " + d.Path("states") +
                          "\n"
                          "done\n");
    Script("sudo",
           "[ \"$1\" = -n ] || exit 3; shift\n"
           "[ -e " +
               d.Path("sudo-ok") +
               " ] || exit 1\n"
               "[ \"$1\" = true ] && exit 0\n"
               "echo sudo >> " +
               d.Path("log") +
               "\n"
               "exec \"$@\"\n");
    // The script is run from a copy here: the checkout may be closed to
    // the other user of the test below.
    std::ifstream script(kSource, std::ios::binary);
    d.Write("install-deps", std::string((std::istreambuf_iterator<char>(script)),
                                        std::istreambuf_iterator<char>()));
    ::chmod(d.Path("install-deps").c_str(), 0755);
    // The page's npm packages, which the script installs after the Debian
    // ones, are not this test's.
    Script("install-web", "exit 0\n");
    d.Write("states", kStates);
    // Writable for the run as nobody below.
    ::chmod(d.path.c_str(), 0777);
    for (const char* f : {"states", "states.new", "log"}) {
      d.Write(f, d.Read(f));
      ::chmod(d.Path(f).c_str(), 0666);
    }
  }
  void Script(const std::string& name, const std::string& body) const {
    d.Write(name, "#!/bin/sh\n" + body);
    ::chmod(d.Path(name).c_str(), 0755);
  }

  struct Outcome {
    int code;
    std::string err;
  };
  // Runs the script with `args`, through `as` (a command prefix) if given.
  Outcome Run(const std::string& args, const std::string& as = "") const {
    std::string command = as + " env PATH=" + d.path + ":\"$PATH\" " + d.Path("install-deps") +
                          " " + args + " > " + d.Path("out") + " 2> " + d.Path("err");
    int status = std::system(command.c_str());
    EXPECT_EQ(d.Read("out"), "") << "the script writes to standard error only";
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, d.Read("err")};
  }
  std::string Log() const { return d.Read("log"); }
};

const std::string kAptCalls =
    "apt-get [noninteractive] -o DPkg::Lock::Timeout=300 -q update\n"
    "apt-get [noninteractive] -o DPkg::Lock::Timeout=300 -q install -y "
    "--no-install-recommends " +
    kMissing + "\n";

TEST(InstallDeps, WithEverythingInstalledItDoesNothingAndSaysNothing) {
  FakeSystem sys;
  sys.d.Write("states", "");
  for (const char* args : {"", "--check"}) {
    auto r = sys.Run(args);
    EXPECT_EQ(r.code, 0) << args << r.err;
    EXPECT_EQ(r.err, "") << args;
  }
  EXPECT_EQ(sys.Log(), "");
}

TEST(InstallDeps, CheckNamesWhatIsMissingAndTheCommandButInstallsNothing) {
  FakeSystem sys;
  auto r = sys.Run("--check");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("missing Debian packages: " + kMissing + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("apt-get install -y --no-install-recommends " + kMissing), std::string::npos)
      << r.err;
  EXPECT_EQ(sys.Log(), "");
}

// A make target checks only the groups it needs: running the program needs
// neither the test tools nor clang; the tests need theirs but not clang.
TEST(InstallDeps, ATargetChecksOnlyTheGroupsItNeeds) {
  struct Case {
    const char* args;
    int code;
    std::string missing;
  };
  const Case cases[] = {
      {"--check run", 0, ""},
      {"--check install", 0, ""},
      {"--check test", 1, "libgtest-dev googletest tmux"},
      {"--check fuzz", 1, "clang"},
      {"--check test fuzz", 1, "libgtest-dev googletest tmux clang"},
      {"--check lint", 1, "libgtest-dev googletest tmux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    FakeSystem sys;
    auto r = sys.Run(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.missing.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find("missing Debian packages: " + c.missing + "\n"), std::string::npos)
          << r.err;
  }
  FakeSystem sys;
  auto r = sys.Run("nonsense");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("nonsense is neither a make target"), std::string::npos) << r.err;
}

// Run by root: the missing packages, and only they, after an update; the
// second run finds them and installs nothing.
TEST(InstallDeps, AsRootInstallsExactlyTheMissingPackagesOnce) {
  std::string asRoot;  // root of a user namespace of its own, for anyone else
  if (::geteuid() != 0) {
    REQUIRE_TOOL_OR_SKIP("unshare");
    asRoot = "unshare -Ur";
  }
  FakeSystem sys;
  auto r = sys.Run("", asRoot);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("installing " + kMissing + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(sys.Log(), kAptCalls);
  auto again = sys.Run("", asRoot);
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(sys.Log(), kAptCalls);
}

// Anyone else: through sudo -n when it works, otherwise a message naming
// the packages and the command, and nothing run.
TEST(InstallDeps, OthersInstallThroughSudoOrAreToldWhatToRun) {
  std::string as;
  if (::geteuid() == 0) {
    REQUIRE_TOOL_OR_SKIP("setpriv");
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    FakeSystem probe;
    const auto unreachable = testkit::NobodyCannotReach(probe.d.Path("install-deps"));
    KESTRANE_REQUIRE_OR_SKIP(!unreachable, unreachable.value_or(""));
  }
  {
    FakeSystem sys;
    auto r = sys.Run("", as);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("missing Debian packages: " + kMissing + "\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("apt-get install -y --no-install-recommends " + kMissing),
              std::string::npos)
        << r.err;
    EXPECT_EQ(sys.Log(), "");
  }
  {
    FakeSystem sys;
    sys.d.Write("sudo-ok", "");
    auto r = sys.Run("", as);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sys.Log(), "sudo\n" + kAptCalls.substr(0, kAptCalls.find('\n') + 1) + "sudo\n" +
                             kAptCalls.substr(kAptCalls.find('\n') + 1));
  }
}

}  // namespace
}  // namespace kestrane
