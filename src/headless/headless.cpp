/*
 * Plays a scripted keyboard to the program and records what it does in return. Script entries wait
 * in script_; a blocking read moves one whole entry into pending_ and answers from there, so the
 * rest of a burst or paste is type-ahead that Flush can drop.
 */
#include "headless/headless.hpp"

#include "base/failure.hpp"
#include "console/keys.hpp"
#include "console/screen.hpp"

namespace kestrane::console {

HeadlessPlatform::HeadlessPlatform(std::string directory)
    : files(std::move(directory)), platform_{*this, *this, *this, *this, *this, *this, files} {
  // The month counts from 0, so 11 is December; weekday and day of the year stay zero.
  now.tm_year = 2026 - 1900;
  now.tm_mon = 11;
  now.tm_mday = 21;
  now.tm_hour = 14;
  now.tm_min = 5;
  now.tm_sec = 33;
}

HeadlessPlatform& HeadlessPlatform::Keys(std::initializer_list<std::string> keys) {
  for (const auto& k : keys) script_.push_back({{k}});
  return *this;
}

HeadlessPlatform& HeadlessPlatform::Type(std::string_view text) {
  for (char c : text) script_.push_back({{std::string(1, c)}});
  return *this;
}

HeadlessPlatform& HeadlessPlatform::Burst(std::vector<std::string> keys) {
  std::vector<Key> burst;
  burst.reserve(keys.size());
  for (auto& k : keys) burst.push_back({std::move(k)});
  // An empty entry must not enter the script: ReadKey would move nothing into pending_ and then
  // take its front.
  if (!burst.empty()) script_.push_back(std::move(burst));
  return *this;
}

HeadlessPlatform& HeadlessPlatform::Paste(std::string_view text) {
  std::vector<Key> paste;
  for (char c : text)
    paste.push_back({c == '\n' ? std::string(key::Enter) : std::string(1, c), true});
  if (!paste.empty()) script_.push_back(std::move(paste));
  return *this;
}

std::optional<std::string> HeadlessPlatform::ReadKey(bool wait) {
  if (pending_.empty()) {
    // A read that does not wait sees only type-ahead and never starts the next script entry.
    if (!wait) return std::nullopt;
    // Called before the check for the end, so the hook also sees the final wait and may still add
    // keys.
    if (onKeyWait) onKeyWait();
    if (script_.empty()) throw ScriptEnded{};
    for (auto& k : script_.front()) pending_.push_back(std::move(k));
    script_.pop_front();
  }
  Key k = std::move(pending_.front());
  pending_.pop_front();
  if (wait) ++keyReads;
  lastPasted_ = k.pasted;
  return std::move(k.code);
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

void HeadlessPlatform::Present(const Screen& screen) {
  ++presents;
  if (!recordFrames) return;
  std::string frame;
  for (int r = 1; r <= Rows; ++r) frame += screen.RowUtf8(r) + "\n";
  frames.push_back(std::move(frame));
}

void HeadlessPlatform::Send(std::string_view bytes) {
  // Noted before the failure check, so a Send that fails is counted too.
  presentsAtSend.push_back(presents);
  if (printerFailure) RaiseError(printerFailure, "test printer");
  printed += bytes;
}

double HeadlessPlatform::Next() {
  // Forced values are returned unchecked, even 1.0, and do not advance the generator.
  if (!forcedRandom.empty()) {
    double r = forcedRandom.front();
    forcedRandom.pop_front();
    return r;
  }
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

}  // namespace kestrane::console
