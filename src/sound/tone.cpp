/*
 * Builds square waves and plays them in order on a worker thread. Open starts the worker once a
 * device has opened; Queue appends a tone under the mutex and wakes it; Play takes one tone at a
 * time and synthesises and writes it with the mutex released, so callers can queue more meanwhile.
 * Close must join the worker before the Player is freed, since the thread uses it through a plain
 * pointer.
 */
#include "sound/tone.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "base/rounding.hpp"

namespace kestrane::sound {

std::vector<std::int16_t> SquareWave(double frequency, double seconds, int rate) {
  // No maths library here: the 80x25 program does not map it.
  auto n = static_cast<std::size_t>(console::RoundToLong(std::max(0.0, seconds) * rate));
  std::vector<std::int16_t> out(n, 0);
  if (frequency <= 0) return out;
  constexpr std::int16_t level = 32767 / 3;
  for (std::size_t i = 0; i < n; ++i) {
    // The phase at the middle of sample i: a half period high, a half low.
    double periods = (static_cast<double>(i) + 0.5) * frequency / rate;
    // Dropping the whole periods leaves a phase from 0 up to 1. At 441 Hz and 22050 samples a
    // second a period is 50 samples: samples 0 to 24 are high, 25 to 49 low.
    double phase = periods - static_cast<double>(static_cast<long long>(periods));
    out[i] = phase < 0.5 ? level : static_cast<std::int16_t>(-level);
  }
  return out;
}

struct ToneSpeaker::Player {
  struct Queued {
    double frequency, ticks;
  };
  void Play();

  std::unique_ptr<Output> out;
  std::thread worker;
  std::mutex m;
  std::condition_variable cv;
  std::deque<Queued> queue;
  bool busy = false;
  bool closing = false;
};

void ToneSpeaker::Open() {
  std::string why;
  auto out = open_(ToneRate, why);
  if (!out) return;
  player_ = new Player;
  player_->out = std::move(out);
  player_->worker = std::thread([p = player_] { p->Play(); });
}

void ToneSpeaker::Close() {
  {
    std::lock_guard<std::mutex> hold(player_->m);
    player_->closing = true;
    // Tones not yet begun are dropped, but one being written is finished, because Play looks at
    // `closing` only between tones.
    player_->queue.clear();
  }
  player_->cv.notify_all();
  player_->worker.join();
  delete std::exchange(player_, nullptr);
}

void ToneSpeaker::Queue(double frequency, double ticks) {
  {
    std::lock_guard<std::mutex> hold(player_->m);
    player_->queue.push_back({frequency, ticks});
  }
  player_->cv.notify_all();
}

void ToneSpeaker::Finish() {
  if (!player_) return;
  std::unique_lock<std::mutex> hold(player_->m);
  player_->cv.wait(hold, [&] { return player_->queue.empty() && !player_->busy; });
}

void ToneSpeaker::Player::Play() {
  std::unique_lock<std::mutex> hold(m);
  for (;;) {
    cv.wait(hold, [&] { return closing || !queue.empty(); });
    if (closing) return;
    Queued q = queue.front();
    queue.pop_front();
    busy = true;
    hold.unlock();
    auto wave = SquareWave(q.frequency, q.ticks / TicksPerSecond, ToneRate);
    out->Write(wave.data(), wave.size());
    hold.lock();
    busy = false;
    // Draining only when nothing is queued lets consecutive tones follow without a wait between
    // them.
    if (queue.empty()) {
      hold.unlock();
      out->Drain();
      hold.lock();
      cv.notify_all();
    }
  }
}

}  // namespace kestrane::sound
