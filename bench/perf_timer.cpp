#include "bench/perf_timer.h"

#include <time.h>

namespace apriori::bench {

// CLOCK_MONOTONIC counts nanoseconds and is never set back.
std::int64_t monotonicTicks() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

std::int64_t monotonicTickRate() { return 1'000'000'000; }

}  // namespace apriori::bench
