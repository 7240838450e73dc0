#include "sync/pak_merge.hpp"

#include <map>
#include <set>

#include "pak/record.hpp"

namespace kestrane::sync {

namespace {

constexpr std::size_t RefLength = 15;

// Each reference's first record, by reference.
std::map<std::string, std::string> ByReference(const std::vector<std::string>& records) {
  std::map<std::string, std::string> out;
  for (const auto& r : records)
    if (!IsBlank(r)) out.emplace(ReferenceOf(r), r);
  return out;
}

std::string Renamed(const std::string& record, const std::string& reference) {
  std::string field = reference;
  field.resize(RefLength, ' ');
  return field + record.substr(RefLength);
}

// References `side` corrected since `base`: one gone from it whose verse
// now stands under a reference the base did not have.
std::vector<PakMerge::Rename> Corrections(const std::map<std::string, std::string>& base,
                                          const std::map<std::string, std::string>& side) {
  std::vector<PakMerge::Rename> out;
  std::set<std::string> used;
  for (const auto& [ref, record] : base) {
    if (side.count(ref)) continue;
    for (const auto& [now, r] : side) {
      if (base.count(now) || used.count(now) ||
          r.compare(RefLength, std::string::npos, record, RefLength, std::string::npos) != 0)
        continue;
      used.insert(now);
      out.push_back({ref, now});
      break;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> RecordsOf(std::string_view bytes) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + pak::RecordLength <= bytes.size(); at += pak::RecordLength)
    out.emplace_back(bytes.substr(at, pak::RecordLength));
  return out;
}

std::string ReferenceOf(std::string_view record) {
  std::string ref(record.substr(0, std::min(record.size(), RefLength)));
  while (!ref.empty() && (ref.back() == ' ' || ref.back() == '\0')) ref.pop_back();
  return ref;
}

bool IsBlank(std::string_view record) {
  static const std::string blank = pak::EncodeRecord(pak::ScriptureCard{});
  return record == blank ||
         record.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

PakMerge MergePak(const std::vector<std::string>& ourBase,
                  const std::vector<std::string>& theirBase, const std::vector<std::string>& ours,
                  const std::vector<std::string>& theirs, Winner winner) {
  PakMerge m;
  m.records = ours;
  auto b = ByReference(theirBase);
  auto o = ByReference(ours);
  auto t = ByReference(theirs);
  auto ob = ByReference(ourBase);
  // Our corrections: their copy and their base seen under the new reference.
  for (const auto& r : Corrections(ByReference(ourBase), o)) {
    m.renamed.push_back(r);
    if (auto it = t.find(r.from); it != t.end() && !t.count(r.to)) {
      t.emplace(r.to, Renamed(it->second, r.to));
      t.erase(it);
    }
    if (auto it = b.find(r.from); it != b.end() && !b.count(r.to)) {
      b.emplace(r.to, Renamed(it->second, r.to));
      b.erase(r.from);
    }
  }
  // Theirs, taken where our card is as their base had it.
  for (const auto& r : Corrections(ByReference(theirBase), t)) {
    auto it = o.find(r.from);
    if (it == o.end() || o.count(r.to) || it->second != b[r.from]) continue;
    for (auto& rec : m.records)
      if (!IsBlank(rec) && ReferenceOf(rec) == r.from) {
        rec = Renamed(rec, r.to);
        break;
      }
    o.emplace(r.to, Renamed(it->second, r.to));
    o.erase(it);
    b.emplace(r.to, Renamed(b[r.from], r.to));
    b.erase(r.from);
    m.renamed.push_back(r);
  }
  auto place = [&m](const std::string& ref) -> std::string* {
    for (auto& rec : m.records)
      if (!IsBlank(rec) && ReferenceOf(rec) == ref) return &rec;
    return nullptr;
  };
  std::set<std::string> done;
  for (const auto& rec : theirs) {
    if (IsBlank(rec)) continue;
    std::string ref = ReferenceOf(rec);
    // Seen under our corrected reference.
    for (const auto& r : m.renamed)
      if (r.from == ref && t.count(r.to) && !t.count(ref)) ref = r.to;
    if (!done.insert(ref).second || !t.count(ref)) continue;
    const std::string& theirsCard = t[ref];
    auto mine = o.find(ref);
    if (mine == o.end()) {
      // Taken out on our side: it stays out unless theirs changed it since.
      const std::string* was = nullptr;
      if (auto it = b.find(ref); it != b.end())
        was = &it->second;
      else if (auto our = ob.find(ref); our != ob.end())
        was = &our->second;
      if (was && *was == theirsCard) continue;
      // A blank record of ours is filled first, as the editor does.
      bool filled = false;
      for (auto& slot : m.records)
        if (IsBlank(slot)) {
          slot = theirsCard;
          filled = true;
          break;
        }
      if (!filled) m.records.push_back(theirsCard);
      o.emplace(ref, theirsCard);
      ++m.added;
      continue;
    }
    if (mine->second == theirsCard) continue;
    // Theirs when last seen; not in it then: ours as we last gave it away.
    const std::string* was = nullptr;
    if (auto it = b.find(ref); it != b.end())
      was = &it->second;
    else if (auto our = ob.find(ref); our != ob.end())
      was = &our->second;
    if (was && *was == theirsCard) continue;  // only ours changed
    if (was && *was == mine->second) {
      *place(ref) = theirsCard;  // only theirs changed
      ++m.changed;
      continue;
    }
    const bool oursWin = winner == Winner::Ours || mine->second < theirsCard;
    m.conflicts.push_back(
        {ref, oursWin ? mine->second : theirsCard, oursWin ? theirsCard : mine->second, oursWin});
    if (!oursWin) {
      *place(ref) = theirsCard;
      ++m.changed;
    }
  }
  // Taken out on their side (in their base, gone from theirs) while ours is
  // as that base had it: blanked in place, the records after it where they
  // were. A card ours changed meanwhile stays.
  if (!theirBase.empty()) {
    static const std::string blank = pak::EncodeRecord(pak::ScriptureCard{});
    for (const auto& [ref, was] : b) {
      if (t.count(ref) || done.count(ref)) continue;
      auto mine = o.find(ref);
      if (mine == o.end() || mine->second != was) continue;
      if (std::string* at = place(ref)) {
        *at = blank;
        ++m.removed;
      }
    }
  }
  return m;
}

}  // namespace kestrane::sync
