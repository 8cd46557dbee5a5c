// The one clock of the tools' runs: every phase of apriori-mine,
// apriori-compare and apriori-mpi is timed by it (monotonic, in seconds).
// The console benchmark keeps its own interval timer.
#pragma once

#include <chrono>

namespace apriori::pipeline {

class Stopwatch {
 public:
  Stopwatch() : start_(Clock::now()) {}
  void restart() { start_ = Clock::now(); }
  // Seconds since construction or the last restart.
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }
  // The seconds so far, and a restart.
  double lap() {
    const Clock::time_point now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    start_ = now;
    return elapsed;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_;
};

}  // namespace apriori::pipeline
