// Several devices through real carriers: two Syncthing instances on this
// machine's loopback, and a bare git repository with the merge drivers;
// then the drill program's score review after a sync.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support.hpp"
#include "testkit.hpp"

// Takes two data directories through separate study or drill sessions, carries them together by
// some means, and checks that both sides end up with the same history. The free functions supply
// the parts: quoted shell commands, a scripted study session on a pseudo-terminal, polling with a
// deadline, and a one-way tree comparison. The Syncthing struct owns one daemon, whose use has a
// fixed order: set its paths, generate both identities, configure both sides, then start them. The
// git test needs no daemon and rests on merge drivers registered in each clone. The last test
// shares a plain directory and reads the result off the program's screen.
extern char** environ;

namespace kestrane::scenarios {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A single quote can't be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Everything else, spaces and dollar
// signs included, reaches the command literally.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command line; its exit code, and what it printed in `out`.
int Shell(const std::string& command, std::string* out = nullptr) {
  std::string all;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  // -1 lies outside the exit codes 0 to 255, so it can't be mistaken for the command's own. `out`
  // is left untouched here, while after a run it is replaced even if the command failed.
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  int status = ::pclose(p);
  if (out) *out = all;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// `kestrane ARGS` in `dir`.
int Kestrane(const std::string& dir, const std::string& args, std::string* out = nullptr) {
  // The program finds its data through the working directory, and `&&` keeps it from running
  // elsewhere if `dir` can't be entered. `args` goes to the shell as it is, so callers quote any
  // path inside it.
  return Shell("cd " + Quoted(dir) + " && " + Quoted(KESTRANE_BINARY) + " " + args, out);
}

// A study session in `dir` on the real terminal: `grades` cards graded
// with the keys given, in turn.
void Study(const std::string& dir, const std::string& grades) {
  PtyProgram p(Launch{dir, {KESTRANE_BINARY, "study", "--new", "100"}, {}, {}});
  int done = 0;
  // Every key waits for the prompt it answers. The count goes up before the comparison, so the
  // first grade waits for " DONE = 1 "; the spaces around the number keep 1 from matching 10.
  for (char key : grades) {
    Until(p, "ANY KEY SHOWS THE ANSWER");
    p.Send(" ");
    Until(p, "1 - KNEW IT");
    p.Send(std::string(1, key));
    // The grade counted before the next key: a key typed ahead of the next
    // screen is dropped, as the session means it to be.
    Until(p, " DONE = " + std::to_string(++done) + " ");
  }
  // The callers grade four of six cards, so the session is left in the middle with Esc and not by
  // running out of cards.
  p.Send(keys::Esc);
  Until(p, "Press any key to end");
  p.Send(" ");
  ASSERT_TRUE(p.WaitExit());
}

// A TCP port nobody listens on now, chosen by the system.
int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 makes the kernel pick an unused port; getsockname then overwrites `a` with
  // the address really bound, in network byte order.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds most) {
  // The steady clock keeps the deadline right even if the system time is changed during the wait.
  const auto end = Clock::now() + most;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // One last look after the deadline: a condition that came true during the final 100 ms sleep
  // still counts, and a zero wait still tests once.
  return done();
}

// Every file under `a` is under `b` with the same bytes.
bool Holds(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  if (!fs::exists(a, ec)) return false;
  for (const auto& e : fs::recursive_directory_iterator(a, ec)) {
    if (!e.is_regular_file()) continue;
    fs::path there = b / fs::relative(e.path(), a);
    if (!fs::exists(there, ec) || ReadFile(e.path().string()) != ReadFile(there.string()))
      return false;
  }
  return true;
}

// One Syncthing instance with a home of its own, sharing one folder with
// its peer over 127.0.0.1 only: no discovery, relays, NAT, STUN, usage
// reports, crash reports or upgrades, and no GUI.
struct Syncthing {
  // `home` and `folder` are set by the caller before Generate, which fills in `id` and `port`.
  // Don't copy a started instance: both destructors would signal and wait for the same process.
  std::string home, folder, id;
  int port = 0;
  // Stays at -1 until Start, which tells the destructor that there is nothing to stop.
  pid_t pid = -1;

  void Generate() {
    std::string out;
    ASSERT_EQ(Shell("syncthing generate --no-default-folder --home=" + Quoted(home), &out), 0)
        << out;
    std::size_t at = out.find("Device ID: ");
    ASSERT_NE(at, std::string::npos) << out;
    // "Device ID: " is 11 characters long, and an ID is eight groups of seven characters joined by
    // seven hyphens: 8 * 7 + 7 = 63.
    id = out.substr(at + 11, 63);
    port = FreePort();
    // Syncthing takes a folder without its .stfolder marker for an unmounted one and won't sync
    // it. This call also creates the folder itself.
    fs::create_directories(folder + "/.stfolder");
  }
  // Only one side dials (`dials`): two instances dialling each other at the
  // same moment can each drop the other's connection in the handshake and
  // only meet again after the hello times out.
  void Configure(const Syncthing& peer, bool dials) {
    // "dynamic" means an address learnt by discovery, and discovery is switched off below, so a
    // peer written that way is never dialled and has to call in.
    auto device = [](const Syncthing& s, const char* name, bool reach) {
      return "  <device id=\"" + s.id + "\" name=\"" + name +
             "\" compression=\"metadata\" introducer=\"false\"><address>" +
             (reach ? "tcp://127.0.0.1:" + std::to_string(s.port) : std::string("dynamic")) +
             "</address></device>\n";
    };
    // Replaces the generated configuration but leaves the keys beside it, so `id` stays valid.
    // Both sides must have run Generate first, as the peer's id and port go in here. With the
    // watcher off, changes are found by the scan each second, and a dial made before the peer
    // listens is retried after a second. The stream is a temporary, so the file is closed when the
    // statement ends.
    std::ofstream(home + "/config.xml")
        << "<configuration version=\"36\">\n"
        << "  <folder id=\"kestrane\" label=\"kestrane\" path=\"" << folder
        << "\" type=\"sendreceive\" rescanIntervalS=\"1\" fsWatcherEnabled=\"false\">\n"
        << "    <device id=\"" << id << "\"></device>\n    <device id=\"" << peer.id
        << "\"></device>\n    <minDiskFree unit=\"%\">0</minDiskFree>\n  </folder>\n"
        << device(*this, "self", true) << device(peer, "peer", dials)
        << "  <gui enabled=\"false\" tls=\"false\"><address>127.0.0.1:0</address></gui>\n"
        << "  <options>\n    <listenAddress>tcp://127.0.0.1:" << port << "</listenAddress>\n"
        << "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
        << "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
        << "    <relaysEnabled>false</relaysEnabled>\n    <natEnabled>false</natEnabled>\n"
        << "    <startBrowser>false</startBrowser>\n    <urAccepted>-1</urAccepted>\n"
        << "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
        << "    <crashReportingEnabled>false</crashReportingEnabled>\n"
        << "    <stunKeepaliveStartS>0</stunKeepaliveStartS>\n"
        << "    <stunKeepaliveMinS>0</stunKeepaliveMinS>\n"
        << "    <reconnectionIntervalS>1</reconnectionIntervalS>\n"
        << "    <minHomeDiskFree unit=\"%\">0</minHomeDiskFree>\n  </options>\n"
        << "</configuration>\n";
  }
  void Start() {
    std::vector<std::string> args = {"syncthing",
                                     "serve",
                                     "--home=" + home,
                                     "--no-browser",
                                     "--no-restart",
                                     "--no-upgrade",
                                     "--logfile=" + home + "/log.txt"};
    std::vector<char*> argv;
    // These pointers reach into the strings of `args`, which must neither change nor go away
    // before the spawn; the same holds for `env` below.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child gets just these variables and not the test's own environment; HOME points into the
    // instance's directory, away from the user's files.
    std::vector<std::string> env = {"HOME=" + home, "STNOUPGRADE=1", "STNORESTART=1",
                                    "PATH=" + std::string(std::getenv("PATH"))};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (home + "/out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: it points stderr at whatever stdout is by then, so both go to out.txt.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawnp(&pid, "syncthing", &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Syncthing() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    // Up to 50 waits of 100 ms, about five seconds, for an orderly exit before SIGKILL. Either way
    // the child is reaped and leaves no zombie.
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

// The first ten characters of DEVICE.DAT are also the name of the device's own directory in the
// shared folder, which the wait below relies on.
std::string DeviceOf(const std::string& dir) {
  std::string id = ReadFile(dir + "/DEVICE.DAT");
  return id.substr(0, 10);
}

// Study on two devices apart, Syncthing carries their folders, `kestrane
// sync` on both: the same due report and progress on both.
TEST(Carriers, TwoSyncthingInstancesOnLoopback) {
  REQUIRE_TOOL_OR_SKIP("syncthing");
  testkit::TempDir root;
  const std::string a = root.Path("a"), b = root.Path("b");
  fs::create_directories(a);
  fs::create_directories(b);
  const std::string pak = PakOf(testkit::NumberedCards(6, "V"));
  WriteFile(a + "/WORD.PAK", pak);
  WriteFile(b + "/WORD.PAK", pak);
  Study(a, "1243");
  Study(b, "3311");
  // Declared after `root`, so they are destroyed before it and both daemons have stopped by the
  // time the directory goes.
  Syncthing sa, sb;
  sa.home = root.Path("home-a");
  sa.folder = root.Path("shared-a");
  sb.home = root.Path("home-b");
  sb.folder = root.Path("shared-b");
  sa.Generate();
  sb.Generate();
  sa.Configure(sb, true);
  sb.Configure(sa, false);
  std::string out;
  // The first sync puts each device's own records into its shared folder, giving Syncthing
  // something to carry; the second one, after the wait, takes in the other's.
  ASSERT_EQ(Kestrane(a, "sync " + Quoted(sa.folder), &out), 0) << out;
  ASSERT_EQ(Kestrane(b, "sync " + Quoted(sb.folder), &out), 0) << out;
  sa.Start();
  sb.Start();
  const std::string ida = DeviceOf(a), idb = DeviceOf(b);
  // Each device's directory is compared from its owner's side to the peer's, so the wait ends only
  // when both have crossed.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return Holds(sa.folder + "/" + ida, sb.folder + "/" + ida) &&
               Holds(sb.folder + "/" + idb, sa.folder + "/" + idb);
      },
      std::chrono::seconds(90)))
      << "Syncthing did not carry the folders in time:\n"
      << ReadFile(sa.home + "/log.txt") << ReadFile(sb.home + "/log.txt");
  ASSERT_EQ(Kestrane(a, "sync " + Quoted(sa.folder), &out), 0) << out;
  EXPECT_NE(out.find("1 other device(s)"), std::string::npos) << out;
  ASSERT_EQ(Kestrane(b, "sync " + Quoted(sb.folder), &out), 0) << out;
  std::string dueA, dueB, progressA, progressB;
  Kestrane(a, "due", &dueA);
  Kestrane(b, "due", &dueB);
  EXPECT_EQ(dueA, dueB);
  Kestrane(a, "progress --csv", &progressA);
  Kestrane(b, "progress --csv", &progressB);
  EXPECT_EQ(progressA, progressB);
  EXPECT_NE(progressA.find(",2,"), std::string::npos) << "both devices' grades count:\n"
                                                      << progressA;
}

// The data directories themselves in git, through a bare repository: the
// merge drivers join both sides' logs and PAK edits.
TEST(Carriers, GitWithTheMergeDrivers) {
  REQUIRE_TOOL_OR_SKIP("git");
  testkit::TempDir root;
  const std::string bare = root.Path("bare.git"), a = root.Path("a"), b = root.Path("b");
  std::string out;
  // The identity and branch name are given on the command line because init and clone run before
  // there is a repository configuration to hold them; setUp stores the identity for the plain git
  // calls later.
  const std::string git =
      "git -c init.defaultBranch=main -c user.name=t -c user.email=t@localhost ";
  ASSERT_EQ(Shell(git + "init -q --bare " + Quoted(bare), &out), 0) << out;
  ASSERT_EQ(Shell(git + "clone -q " + Quoted(bare) + " " + Quoted(a), &out), 0) << out;
  auto setUp = [&](const std::string& dir) {
    return Shell("cd " + Quoted(dir) +
                     " && git config user.name t && git config user.email t@localhost" +
                     " && git config merge.kestrane-log.driver " +
                     Quoted(std::string(KESTRANE_BINARY) + " merge-log %O %A %B") +
                     " && git config merge.kestrane-pak.driver " +
                     Quoted(std::string(KESTRANE_BINARY) + " merge-pak %O %A %B"),
                 &out);
  };
  // A clone doesn't bring merge driver definitions along, so each working copy registers its own.
  // The .gitattributes file that names them is committed and does travel.
  ASSERT_EQ(setUp(a), 0) << out;
  WriteFile(
      a + "/.gitattributes",
      "REVIEW.DAT merge=kestrane-log\nSCORE.DAT merge=kestrane-log\n*.PAK merge=kestrane-pak\n");
  // DEVICE.DAT stays out of git so that the two clones don't come to share one device identity.
  WriteFile(a + "/.gitignore", "DEVICE.DAT\nSYNC.DAT\nSYNC-CONFLICTS.TXT\n");
  WriteFile(a + "/WORD.PAK", PakOf(testkit::NumberedCards(6, "V")));
  ASSERT_EQ(
      Shell("cd " + Quoted(a) + " && git add -A && git commit -qm start && git push -q origin HEAD",
            &out),
      0)
      << out;
  ASSERT_EQ(Shell(git + "clone -q " + Quoted(bare) + " " + Quoted(b), &out), 0) << out;
  ASSERT_EQ(setUp(b), 0) << out;
  Study(a, "1243");
  Study(b, "3311");
  // An edit of the PAK on each side, of different cards.
  auto edit = [](const std::string& dir, int record, const std::string& line) {
    std::string bytes = ReadFile(dir + "/WORD.PAK");
    auto cards = CardsOf(bytes);
    // `record` counts from zero, so 1 is the second card. The text is fitted to the 70 characters
    // of a card line.
    cards[static_cast<std::size_t>(record)].lines[0] = pak::Fit(line, 70);
    WriteFile(dir + "/WORD.PAK", PakOf(cards));
  };
  edit(a, 1, "EDITED ON A");
  edit(b, 4, "EDITED ON B");
  ASSERT_EQ(Shell("cd " + Quoted(a) + " && git add -A && git commit -qm a && git push -q", &out), 0)
      << out;
  // The other side has pushed first, so this pull has to make a real merge, and here the drivers
  // run. REVIEW.DAT isn't in the start commit, so its driver gets an empty ancestor.
  ASSERT_EQ(
      Shell("cd " + Quoted(b) + " && git add -A && git commit -qm b && git pull -q --no-rebase" +
                " && git push -q",
            &out),
      0)
      << out;
  // This side has no commits of its own since its push, so the pull only fast-forwards to the
  // merge made in `b`; the comparisons below therefore judge that one merge.
  ASSERT_EQ(Shell("cd " + Quoted(a) + " && git pull -q --no-rebase", &out), 0) << out;
  EXPECT_EQ(ReadFile(a + "/REVIEW.DAT"), ReadFile(b + "/REVIEW.DAT"));
  EXPECT_EQ(ReadFile(a + "/WORD.PAK"), ReadFile(b + "/WORD.PAK"));
  EXPECT_NE(ReadFile(a + "/WORD.PAK").find("EDITED ON A"), std::string::npos);
  EXPECT_NE(ReadFile(a + "/WORD.PAK").find("EDITED ON B"), std::string::npos);
  std::string dueA, dueB;
  Kestrane(a, "due", &dueA);
  Kestrane(b, "due", &dueB);
  EXPECT_EQ(dueA, dueB);
  std::string progress;
  Kestrane(a, "progress --csv", &progress);
  // A count of 2 has to come from a card graded once on each side, since neither session grades
  // that many times alone.
  EXPECT_NE(progress.find(",2,"), std::string::npos) << progress;
}

// After a sync, the drill program's score review lists both devices'
// drills, each line of SCORE.DAT in its own format.
TEST(Carriers, TheScoreReviewShowsBothDevicesDrills) {
  testkit::TempDir root;
  const std::string a = root.Path("a"), b = root.Path("b"), shared = root.Path("shared");
  for (const auto& d : {a, b, shared}) fs::create_directories(d);
  WriteFile(a + "/SCORE.DAT", ScoreLine("12-20-2026", "09:00:00", "ALPHA", "R--V", 5, 80));
  WriteFile(b + "/SCORE.DAT", ScoreLine("12-21-2026", "10:00:00", "OMEGA", "V--R", 7, 57));
  std::string out;
  // Two rounds are needed: in the first, `a` syncs before `b` has put anything into the shared
  // directory, so it can see the OMEGA drill only in the second.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Kestrane(a, "sync " + Quoted(shared), &out), 0) << out;
    ASSERT_EQ(Kestrane(b, "sync " + Quoted(shared), &out), 0) << out;
  }
  const std::string log = ReadFile(a + "/SCORE.DAT");
  // The joined log has the earlier drill first, each line byte for byte as its device wrote it.
  EXPECT_EQ(log, ScoreLine("12-20-2026", "09:00:00", "ALPHA", "R--V", 5, 80) +
                     ScoreLine("12-21-2026", "10:00:00", "OMEGA", "V--R", 7, 57));
  PtyProgram p(Launch{a, {}, {}, {}});
  Until(p, "Press Any Key to Continue");
  p.Send(" ");
  Until(p, "M A I N   M E N U");
  p.Send("5");
  Until(p, "Press Any Key For Menu");
  p.Settle();
  // Both drills are looked for in the same screen row, as the review sets entries side by side.
  const std::string row = p.screen().Text(4, 1, 80);
  EXPECT_NE(row.find("ALPHA    R--V   5   80%"), std::string::npos) << p.screen().Dump();
  EXPECT_NE(row.find("OMEGA    V--R   7   57%"), std::string::npos) << p.screen().Dump();
  p.Send(" ");
  Until(p, "M A I N   M E N U");
  p.Send("7");
  ASSERT_TRUE(p.WaitExit());
}

}  // namespace
}  // namespace kestrane::scenarios
