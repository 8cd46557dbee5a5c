// Interval timer over a monotonic tick counter: `start` right before a mining
// call, `elapsed` right after it. The counter is injectable for tests.
#pragma once

#include <cstdint>

namespace apriori::bench {

// The platform layer: a monotonic counter and its fixed rate in ticks per second.
using TickSource = std::int64_t (*)();
std::int64_t monotonicTicks();
std::int64_t monotonicTickRate();

class PerfTimer {
 public:
  // Reads the rate once; it is fixed for the life of the timer.
  explicit PerfTimer(TickSource counter = &monotonicTicks, TickSource rate = &monotonicTickRate)
      : counter_(counter), frequency_(rate()) {}

  void start() { startCount_ = counter_(); }

  // Seconds since the last start; does not restart the interval. The counts
  // are subtracted as integers first, so no resolution is lost.
  double elapsed() {
    stopCount_ = counter_();
    return static_cast<double>(stopCount_ - startCount_) / static_cast<double>(frequency_);
  }

  std::int64_t startCount() const { return startCount_; }
  std::int64_t stopCount() const { return stopCount_; }
  std::int64_t frequency() const { return frequency_; }

 private:
  TickSource counter_;
  std::int64_t startCount_ = 0;
  std::int64_t stopCount_ = 0;
  std::int64_t frequency_;
};

}  // namespace apriori::bench
