// REVIEW.DAT as a history that several devices write: every line a device
// writes now says when (a UTC instant), where (the device's id) and which
// (the device's own count), so the union of several devices' logs replays to
// one schedule whatever order its lines arrived in.
//
// The lines, each ending in CR LF:
//   a grade, as every program has written it (one implicit device, replayed
//   in file order, before every stamped line):
//     "2026-12-24","09:15:02","WORD.PAK","JOHN 3:16","R--V","good",12
//   a stamped grade: the same seven fields, then the instant, the device and
//   its sequence number (an empty instant: a grade of the first kind carried
//   to another device, its sequence its place among them):
//     ...,"good",12,"2026-12-24T08:15:02Z","K4T7Q2MXAB",17
//   any other line: "kind","instant","device",sequence, then fields of the
//   kind's own. Kinds known here:
//     "undo",...,"DEVICE",SEQUENCE           takes that grade back
//     "rename",...,"PAK","REF","PAK","REF"   this card is now that card
//     "rename",...,"PAK","","PAK",""         this PAK is now that PAK
//     "card",...,"PAK","REF","<hex record>"  the card as a device made it
//     "delete",...,"PAK","REF","<hex record>"  that card taken out
//   A kind unknown here is passed over on replay and carried like the rest.
//
// Replay sorts the lines by (instant, device, sequence); a line repeated
// (the same device and sequence) counts once.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/line_log.hpp"
#include "study/review_log.hpp"

namespace kestrane::study {
class Schedule;
struct ReplayCounts;
}  // namespace kestrane::study

namespace kestrane::study::history {

inline constexpr const char* DeviceFileName = "DEVICE.DAT";

// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path);

// This directory's device id, made (once, safely against a second program
// making it at the same moment) when `create` and there is none; "" when
// there is none and `create` is false. An id is 10 letters and digits.
std::string DeviceId(const std::string& directory, bool create);
bool IsDeviceId(std::string_view text);

// "2026-12-24T08:15:02Z" for a moment; and back, for a UTC instant or a
// local time with its offset ("2026-12-24T09:15:02+01:00"): seconds since
// 1970 UTC.
std::string InstantText(std::time_t t);
std::optional<std::int64_t> ParseInstant(std::string_view text);

// One line as replay reads it.
struct Entry {
  enum Kind { Grade, Undo, Rename, Other, Damaged } kind = Damaged;
  bool stamped = false;  // a grade with an instant, or a kind line
  std::int64_t instant = 0;
  std::string_view device;  // "" on a grade of the first kind
  std::uint64_t sequence = 0;
  std::optional<ReviewFields> grade;  // for Grade
  std::string_view targetDevice;      // for Undo
  std::uint64_t targetSequence = 0;
  std::string from[2], to[2];  // for Rename: PAK and reference
};

// Parses one line (without its LF; a CR before it is allowed). Grades of
// the first kind come back unstamped with no device: replay gives them the
// directory's device and their place.
Entry ParseEntry(std::string_view line);

// The fields of a kind line after its four first ("kind", instant, device,
// sequence), quotes undoubled; nothing when it is not such a line.
std::optional<std::vector<std::string>> KindFields(std::string_view line);

// The device a line carried between devices names, found cheaply (for
// moving many lines: a grade's middle fields are read on replay); nothing
// for a line that is not such a line.
std::optional<std::string_view> StampedDevice(std::string_view line);

// The device and sequence a stamped line names, for moving lines between
// devices; nothing for a grade of the first kind or a damaged line.
struct Origin {
  std::string device;
  std::uint64_t sequence = 0;
  bool instantKnown = false;
};
std::optional<Origin> OriginOf(std::string_view line);

// A grade of the first kind as another device keeps it: its device and
// place among them added, its instant empty. CR LF at its end.
std::string CarriedLine(std::string_view legacyLine, std::string_view device, std::uint64_t place);

// The stamped form of a grade (CR LF included).
std::string StampedLine(const ReviewLine& line, std::time_t instant, std::string_view device,
                        std::uint64_t sequence);
std::string UndoLine(std::time_t instant, std::string_view device, std::uint64_t sequence,
                     std::string_view targetDevice, std::uint64_t targetSequence);
std::string RenameLine(std::time_t instant, std::string_view device, std::uint64_t sequence,
                       std::string_view fromPak, std::string_view fromReference,
                       std::string_view toPak, std::string_view toReference);

// A grade appended, and which it is.
struct Written {
  console::Appended appended;
  std::string device;
  std::uint64_t sequence = 0;
};

// Appends a line made by `make(sequence)` to the log at `path`, under the
// log's lock, with the next sequence number of this directory's device (made
// when missing); durable before it returns. Failures throw console::Failure.
template <typename Make>
Written AppendStamped(const std::string& path, Make make);
Written AppendNext(const std::string& path,
                   std::string (*make)(const void* context, std::string_view device,
                                       std::uint64_t sequence),
                   const void* context);

// A grade, stamped with now (the local time in `line.when` gives its day),
// and `after`: whole lines that belong to it (the words typing missed), in
// the same append, so an undo that cuts the grade cuts them too.
Written AppendGrade(const std::string& path, const ReviewLine& line, std::string_view after = {});

// Takes a grade back: cut from the log while it is still its end and was
// never carried away (see SyncStateName), else by an appended undo line.
// False only when neither can be done (the log cannot be written).
bool TakeBackGrade(const std::string& path, const Written& written);

// The file beside the log where `kestrane sync` keeps how far it has read
// each partner's files and carried its own: one line a mark, the last of a
// name counting. Read here so an undo knows what left the device.
inline constexpr const char* SyncStateName = "SYNC.DAT";
// How far REVIEW.DAT at `path` was carried away (0 when never).
std::uint64_t ExportedUpTo(const std::string& logPath);

// Whether the log is known to hold a line out of the file's order from
// some place on (another device's lines, a card, rename, delete or undo
// line): then only the merged replay gives its schedule, and the replay in
// file order is not tried first. Kept in SYNC.DAT as
// "unordered","REVIEW.DAT",OFFSET (the first such line's place); a log now
// shorter than that is a log made anew, not known so.
bool KnownUnordered(const std::string& logPath);
// Notes that a line out of the file's order goes in at `offset`, unless
// that is known already. Only in a directory that has SYNC.DAT (lines come
// out of order only once a sync has run there), unless `create`.
void NoteUnordered(const std::string& logPath, std::uint64_t offset, bool create = true);

// The grades of the log in the merged order: sorted as above, repeats once,
// grades taken back left out, renamed cards under their new name (the
// reference without doubled quotes). `counts` as for ReplayLog.
using GradeVisitor =
    std::function<void(std::string_view pak, std::string_view reference, const ReviewFields& f)>;
void ForEachMergedGrade(const std::string& path, const GradeVisitor& each,
                        ReplayCounts* counts = nullptr);

// A grade line of either form as its fields; nothing for other lines.
std::optional<ReviewLine> ParseGradeLine(std::string_view line);

// The stamp at the end of a grade line ("...,SECONDS,"INSTANT","DEVICE",
// SEQUENCE", without its CR LF), when it has one: `rest` is the grade's
// line before it, `stamped` whether it has an instant (a line carried from
// a device's older lines has none).
struct Stamp {
  std::string_view rest, device;
  std::int64_t instant = 0;
  std::uint64_t sequence = 0;
  bool stamped = false;
};
std::optional<Stamp> StampOf(std::string_view line);

// Replays the log in the merged order: grades sorted as above, repeats once,
// grades taken back left out, renamed cards under their new name.
Schedule ReplayMerged(const std::string& path, const fsrs::Parameters& p, ReplayCounts* counts);
// Whether the log must be replayed so (its directory has a device id).
bool UsesMergedOrder(const std::string& path);

template <typename Make>
Written AppendStamped(const std::string& path, Make make) {
  return AppendNext(
      path,
      [](const void* c, std::string_view device, std::uint64_t sequence) {
        return (*static_cast<const Make*>(c))(device, sequence);
      },
      &make);
}

}  // namespace kestrane::study::history
