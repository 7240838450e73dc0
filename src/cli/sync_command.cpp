// kestrane sync DIR, and the git merge drivers merge-log and merge-pak.
#include <string>
#include <vector>

#include "cli/command_kit.hpp"
#include "sync/sync.hpp"

namespace kestrane::cli::internal {

int SyncCommand(Io& io, const Args& a) {
  if (a.positional.size() != 1) return io.Usage("sync needs the shared folder, and only it");
  sync::SyncReport r = sync::Sync(".", a.positional[0]);
  for (const auto& note : r.notes) io.out << "kestrane: sync: " << note << "\n";
  if (!a.Has("--quiet"))
    io.out << "device " << r.device << ", " << r.partners << " other device(s): " << r.gradesIn
           << " grade line(s) in, " << r.gradesOut << " out; " << r.scoresIn << " score(s) in, "
           << r.scoresOut << " out; " << r.cardsTaken << " card(s) taken, " << r.conflicts
           << " conflict(s), " << r.renames << " rename(s)\n";
  return r.conflicts > 0 ? Failed : Ok;
}

// git runs it as `kestrane merge-log %O %A %B`: the result goes to %A.
int MergeDriver(Io& io, const std::vector<std::string>& args, bool pak) {
  if (args.size() != 3) return io.Usage("the three files %O %A %B are needed");
  std::vector<std::string> notes;
  bool ok = pak ? sync::MergePakFiles(args[0], args[1], args[2], notes)
                : sync::MergeLogFiles(args[0], args[1], args[2], notes);
  for (const auto& n : notes) io.err << "kestrane: " << io.command << ": " << n << "\n";
  return ok ? Ok : Failed;
}

}  // namespace kestrane::cli::internal
