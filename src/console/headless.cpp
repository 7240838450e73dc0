/*
 * Plays the machine from a script, without real devices: keys come from queued bursts, while
 * pauses and printed bytes are recorded for later inspection. One object serves as the platform's
 * devices, so they share this state.
 */
#include "console/headless.hpp"

#include "console/failure.hpp"

namespace kestrane::console {

HeadlessPlatform::HeadlessPlatform(std::string directory)
    : files(std::move(directory)), platform_{*this, *this, *this, *this, *this, *this, files} {
  now.tm_year = 2026 - 1900;
  // Months count from 0, so 11 is December.
  now.tm_mon = 11;
  now.tm_mday = 21;
  now.tm_hour = 14;
  now.tm_min = 5;
  now.tm_sec = 33;
}

HeadlessPlatform& HeadlessPlatform::Keys(std::initializer_list<std::string> keys) {
  for (const auto& k : keys) script_.push_back({k});
  return *this;
}

HeadlessPlatform& HeadlessPlatform::Type(std::string_view text) {
  for (char c : text) script_.push_back({std::string(1, c)});
  return *this;
}

HeadlessPlatform& HeadlessPlatform::Burst(std::vector<std::string> keys) {
  // An empty burst would leave ReadKey taking the front of an empty pending_.
  if (!keys.empty()) script_.push_back(std::move(keys));
  return *this;
}

std::optional<std::string> HeadlessPlatform::ReadKey(bool wait) {
  if (pending_.empty()) {
    // Polling sees only the rest of a burst already begun: after Burst({"a", "b"}), a wait returns
    // "a", a poll "b", the next poll nothing.
    if (!wait) return std::nullopt;
    // Runs before the script is checked, so the hook can still queue keys.
    if (onKeyWait) onKeyWait();
    if (script_.empty()) throw ScriptEnded{};
    for (auto& k : script_.front()) pending_.push_back(std::move(k));
    script_.pop_front();
  }
  std::string k = std::move(pending_.front());
  pending_.pop_front();
  if (wait) ++keyReads;
  return k;
}

std::vector<ToneEvent> HeadlessPlatform::AudibleTones() const {
  std::vector<ToneEvent> out;
  for (const auto& t : tones)
    if (t.ticks >= 1) out.push_back(t);
  return out;
}

void HeadlessPlatform::Pause(int idleCount) {
  pauses.push_back(idleCount);
  if (onPause) onPause(idleCount);
}

void HeadlessPlatform::Send(std::string_view bytes) {
  // Raised before appending, so printed keeps only what was accepted.
  if (printerFailure) RaiseError(printerFailure, "test printer");
  printed += bytes;
}

double HeadlessPlatform::Next() {
  if (!forcedRandom.empty()) {
    double r = forcedRandom.front();
    forcedRandom.pop_front();
    return r;
  }
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

}  // namespace kestrane::console
