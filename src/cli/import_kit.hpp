// What importing from a file and from a Bible share: the PAK the cards go
// into, the listing of refusals and notes, the tally.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/cp437.hpp"
#include "cli/card_text.hpp"
#include "cli/command_kit.hpp"
#include "pak/card.hpp"
#include "pak/record.hpp"
#include "storage/files.hpp"

namespace kestrane::cli::internal {

enum class Duplicates { Update, Add, Skip };

// Refusals and notes are listed one by one up to this many of each kind,
// and counted beyond it.
inline constexpr std::size_t kListed = 200;

// A report of many lines of one kind, the first kListed of them listed.
// With a report file, every line goes there instead, none left out.
class Listing {
 public:
  Listing(Io& io, std::string what, std::ostream* report = nullptr)
      : io_(io), what_(std::move(what)), report_(report) {}
  std::ostream* Line() {
    ++count_;
    if (report_) return report_;
    if (count_ > kListed) return nullptr;
    return &(io_.Error());
  }
  void Finish() {
    if (!report_ && count_ > kListed)
      io_.Error() << "... and " << count_ - kListed << " more " << what_ << ", not listed\n";
  }
  std::size_t Count() const { return count_; }

 private:
  Io& io_;
  std::string what_;
  std::ostream* report_;
  std::size_t count_ = 0;
};

// One PAK that cards go into: new cards appended, a card whose reference it
// already holds written over in place (or added, or skipped).
class PakTarget {
 public:
  PakTarget(console::FileSystem& fs, Duplicates mode) : fs_(fs), mode_(mode) {}

  // Checks the name and reads the references already there, or gives the
  // problem (naming the PAK) when it cannot take cards.
  // `known` is a name already resolved against the directory.
  console::Expected<void> Open(const std::string& utf8Name, bool force,
                               const std::string* known = nullptr) {
    shown_ = utf8Name;
    try {
      auto programName = console::Utf8ToCp437(utf8Name);
      if (!programName) return console::WorkProblem(utf8Name + kNoCp437Name);
      console::FileSystem::CheckName(*programName);
      name_ = known ? *known : fs_.Resolve(*programName);
      shown_ = console::Cp437ToUtf8(name_);
      std::string base = BaseName(name_);
      if (base.size() > kNameField && !force)
        return console::WorkProblem(
            shown_ + ": the drill's name field holds " + std::to_string(kNameField) +
            " characters and " + console::Cp437ToUtf8(base) +
            " is longer, so the program could not open it (--force writes it all the same)");
      if (fs_.Exists(name_)) {
        // Opened first: a card that an editor killed part-way left in the
        // journal is finished before the PAK is measured.
        file_ = fs_.OpenRandom(name_, pak::RecordLength);
        std::uint64_t size = file_.Length();
        if (auto why = pak::WhyTooLargeForAPak(size))
          return console::WorkProblem(shown_ + ": " + *why);
        if (size % pak::RecordLength != 0)
          return console::WorkProblem(shown_ + ": " + std::to_string(size) +
                                      " bytes is not a whole number of " +
                                      std::to_string(pak::RecordLength) +
                                      "-byte records; the PAK looks damaged and was not changed");
        count_ = stored_ = static_cast<long>(size / pak::RecordLength);
        constexpr std::size_t kChunk = 1024;
        for (long first = 0; first < count_; first += kChunk) {
          std::string bytes =
              fs_.ReadRange(name_, static_cast<std::uint64_t>(first) * pak::RecordLength,
                            kChunk * pak::RecordLength);
          if (auto why = pak::WhyNoPak(bytes, static_cast<std::uint64_t>(first) + 1))
            return console::WorkProblem(shown_ + ": " + *why + "; it was not changed");
          for (std::size_t at = 0; at + pak::RecordLength <= bytes.size(); at += pak::RecordLength)
            byReference_.emplace(Key(bytes.substr(at, pak::ReferenceLength)),
                                 first + static_cast<long>(at / pak::RecordLength) + 1);
        }
      }
    } catch (const console::Failure& f) {
      return console::WorkProblem(shown_ + ": " + FailureMessage(f));
    }
    return {};
  }

  enum class Result { Added, Updated, Unchanged, Skipped, Full };

  // Throws the file's failure. New cards are kept until Close, which adds
  // them after the last record the PAK holds then (an editor adding cards
  // at the same time keeps its own), all in one write; a card already in
  // the file is written over in place.
  Result Put(const pak::ScriptureCard& card) {
    std::string key = Key(card.reference);
    auto it = byReference_.find(key);
    const bool known = it != byReference_.end() && mode_ != Duplicates::Add;
    if (!known && count_ >= CardCapacity) return Result::Full;
    if (known && mode_ == Duplicates::Skip) return Result::Skipped;
    std::string record = pak::EncodeRecord(card);
    if (known) {
      if (it->second > stored_) {
        std::size_t at = static_cast<std::size_t>(it->second - stored_ - 1) * pak::RecordLength;
        if (pending_.compare(at, pak::RecordLength, record) == 0) return Result::Unchanged;
        pending_.replace(at, pak::RecordLength, record);
        return Result::Updated;
      }
      if (file_.Read(it->second) == record) return Result::Unchanged;
      file_.Write(it->second, record);
      return Result::Updated;
    }
    pending_ += record;
    ++count_;
    byReference_.emplace(key, count_);
    return Result::Added;
  }

  // Adds the new cards. Throws the file's failure; the PAK then holds none
  // of them.
  // Gives how many were added.
  long Close() {
    long added = 0;
    if (!pending_.empty()) {
      if (!file_.IsOpen()) file_ = fs_.OpenRandom(name_, pak::RecordLength);
      std::string cards = std::move(pending_);
      pending_.clear();
      added = static_cast<long>(cards.size() / pak::RecordLength);
      count_ = stored_ = file_.AppendRecords(cards);
    }
    if (file_.IsOpen()) file_.Close();
    return added;
  }
  const std::string& Shown() const { return shown_; }
  const std::string& Name() const { return name_; }
  long Count() const { return count_; }

 private:
  static constexpr std::size_t kNameField = 12;
  static std::string Key(std::string_view reference) {
    std::string k(reference);
    while (!k.empty() && k.back() == ' ') k.pop_back();
    return k;
  }

  console::FileSystem& fs_;
  Duplicates mode_;
  std::string name_, shown_;
  long count_ = 0;   // records, the new ones included
  long stored_ = 0;  // records in the file
  std::string pending_;
  std::unordered_map<std::string, long> byReference_;
  console::RandomFile file_;
};

// What an import did, over one PAK or many.
struct Tally {
  long added = 0, updated = 0, unchanged = 0, skipped = 0, full = 0;
  void Count(PakTarget::Result r) {
    switch (r) {
      case PakTarget::Result::Added:
        ++added;
        break;
      case PakTarget::Result::Updated:
        ++updated;
        break;
      case PakTarget::Result::Unchanged:
        ++unchanged;
        break;
      case PakTarget::Result::Skipped:
        ++skipped;
        break;
      case PakTarget::Result::Full:
        ++full;
        break;
    }
  }
  // "Added 3 cards, updated 1 (2 already the same), skipped 0"
  std::string Summary() const {
    std::string s = "Added " + std::to_string(added) + (added == 1 ? " card" : " cards") +
                    ", updated " + std::to_string(updated + unchanged);
    if (unchanged) s += " (" + std::to_string(unchanged) + " already the same)";
    return s + ", skipped " + std::to_string(skipped);
  }
};

struct ImportOptions {
  Duplicates duplicates = Duplicates::Update;
  bool force = false;
  bool perChapter = false;
  std::string bible;
  std::string into;       // --into DIR: where --per-chapter writes its PAKs
  std::string report;     // --report FILE: every refusal and note, none left out
  bool progress = false;  // a line that updates on a terminal
};
// Notes on a card that was written: its reference shortened, characters
// written in other letters.
void NoteCard(const std::string& where, const std::string& reference, const ImportedCard& c,
              Listing& shortened, Listing& approximated);

std::string ReferenceOf(const pak::ScriptureCard& card);

// Notes on a PAK the drill will not offer or whose name cannot be typed there.
void PakNotes(Io& io, const PakTarget& target);

int ImportBible(Io& io, const ImportOptions& options, const std::vector<std::string>& positional);

}  // namespace kestrane::cli::internal
