#include "sound/tone.hpp"

#include <cmath>

namespace kestrane::sound {

std::vector<std::int16_t> SquareWave(double frequency, double seconds, int rate) {
  auto n = static_cast<std::size_t>(std::lround(std::max(0.0, seconds) * rate));
  std::vector<std::int16_t> out(n, 0);
  if (frequency <= 0) return out;
  constexpr std::int16_t level = 32767 / 3;
  for (std::size_t i = 0; i < n; ++i) {
    // The phase at the middle of sample i: a half period high, a half low.
    double phase = std::fmod((static_cast<double>(i) + 0.5) * frequency / rate, 1.0);
    out[i] = phase < 0.5 ? level : static_cast<std::int16_t>(-level);
  }
  return out;
}

ToneSpeaker::~ToneSpeaker() {
  {
    std::lock_guard<std::mutex> hold(m_);
    closing_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void ToneSpeaker::Tone(double frequency, double ticks) {
  if (mode_ == Mode::Off) return;
  if (mode_ == Mode::On && !tried_) {
    tried_ = true;
    std::string why;
    out_ = open_(ToneRate, why);
    device_ = out_ != nullptr;
    if (device_) worker_ = std::thread([this] { Play(); });
  }
  if (!device_) {
    fallback_.Tone(frequency, ticks);
    return;
  }
  if (ticks <= 0) return;
  {
    std::lock_guard<std::mutex> hold(m_);
    queue_.push_back({frequency, ticks});
  }
  cv_.notify_all();
}

void ToneSpeaker::Finish() {
  std::unique_lock<std::mutex> hold(m_);
  cv_.wait(hold, [&] { return queue_.empty() && !busy_; });
}

void ToneSpeaker::Play() {
  std::unique_lock<std::mutex> hold(m_);
  for (;;) {
    cv_.wait(hold, [&] { return closing_ || !queue_.empty(); });
    if (closing_) return;
    Queued q = queue_.front();
    queue_.pop_front();
    busy_ = true;
    hold.unlock();
    auto wave = SquareWave(q.frequency, q.ticks / TicksPerSecond, ToneRate);
    out_->Write(wave.data(), wave.size());
    hold.lock();
    busy_ = false;
    if (queue_.empty()) {
      hold.unlock();
      out_->Drain();
      hold.lock();
      cv_.notify_all();
    }
  }
}

}  // namespace kestrane::sound
