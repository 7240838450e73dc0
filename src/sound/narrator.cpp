/*
 * Speaks texts on one worker thread, where the newest request replaces the one before. Callers
 * leave the text and options under m_ and raise wanted_; Work copies them, speaks with the lock
 * released, then sets done_ to the number it took. While the two counts differ, speech is pending
 * or under way, which is what Speaking and Wait look at.
 */
#include "sound/narrator.hpp"

namespace kestrane::sound {

Narrator::Narrator(const speech::Engine& engine, std::unique_ptr<Output> out)
    : engine_(engine), out_(std::move(out)), rate_(engine.sampleRate()) {
  worker_ = std::thread([this] { Work(); });
}

Narrator::~Narrator() {
  {
    std::lock_guard<std::mutex> hold(m_);
    closing_ = true;
    // Raising the count makes the sample callback refuse its next block, so join need not sit
    // through a long text.
    ++wanted_;
  }
  cv_.notify_all();
  worker_.join();
}

void Narrator::Say(std::string text, speech::SpeakOptions options) {
  {
    std::lock_guard<std::mutex> hold(m_);
    text_ = std::move(text);
    options_ = std::move(options);
    ++wanted_;
  }
  cv_.notify_all();
}

void Narrator::Repeat() {
  {
    std::lock_guard<std::mutex> hold(m_);
    if (text_.empty()) return;
    ++wanted_;
  }
  cv_.notify_all();
}

void Narrator::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_);
    text_.clear();
    // Stopping is a request with an empty text: the worker skips the engine but still counts it
    // done, so Wait returns.
    ++wanted_;
  }
  cv_.notify_all();
}

void Narrator::Wait() {
  std::unique_lock<std::mutex> hold(m_);
  cv_.wait(hold, [&] { return done_ == wanted_; });
}

bool Narrator::Speaking() {
  std::lock_guard<std::mutex> hold(m_);
  return done_ != wanted_;
}

double Narrator::LastSeconds() {
  std::lock_guard<std::mutex> hold(m_);
  return rate_ > 0 ? static_cast<double>(samples_) / rate_ : 0.0;
}

std::chrono::steady_clock::time_point Narrator::FirstSample() {
  std::lock_guard<std::mutex> hold(m_);
  return first_;
}

std::string Narrator::Failure() {
  std::lock_guard<std::mutex> hold(m_);
  return failure_;
}

void Narrator::Work() {
  std::unique_lock<std::mutex> hold(m_);
  for (;;) {
    cv_.wait(hold, [&] { return closing_ || done_ != wanted_; });
    if (closing_) return;
    // If this is request 4 and Say raises wanted_ to 5, the next block is refused, done_ becomes 4
    // and the loop goes round for 5.
    const unsigned long job = wanted_;
    const std::string text = text_;
    const speech::SpeakOptions options = options_;
    samples_ = 0;
    first_ = {};
    failure_.clear();
    hold.unlock();
    bool cut = false;
    std::optional<std::string> failure;
    if (!text.empty()) {
      failure = engine_.speak(options, text, [&](const std::int16_t* s, std::size_t n) {
        {
          std::lock_guard<std::mutex> held(m_);
          if (wanted_ != job) {
            cut = true;
            return false;
          }
          if (samples_ == 0) first_ = std::chrono::steady_clock::now();
          samples_ += n;
        }
        if (!out_->Write(s, n)) {
          cut = true;
          return false;
        }
        return true;
      });
      if (cut)
        out_->Stop();
      else
        out_->Drain();
    }
    hold.lock();
    if (failure) failure_ = *failure;
    if (done_ < job) done_ = job;
    cv_.notify_all();
  }
}

}  // namespace kestrane::sound
