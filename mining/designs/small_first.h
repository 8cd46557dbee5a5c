// A loop that wakes other threads only when the work is worth it: waking
// them costs tens of microseconds on an idle machine and milliseconds on a
// busy one, more than a small level's whole work.
#pragma once

#include <time.h>

#include <chrono>
#include <cstddef>

#include "mining/parallel.h"

namespace apriori::mining {

// The calling thread's CPU time: a thread that another program holds off
// the processor does not seem to have worked longer.
inline std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// body(i, worker) for every i in [0, n), in order on the calling thread
// (worker 0) until it has worked `serial`, then the rest shared out among
// teamSize(threads) threads (parallelForWorker; an exception is carried out).
// What each i does must not depend on which thread runs it.
template <class Body>
void smallFirst(std::size_t n, int threads, std::chrono::microseconds serial, Body&& body) {
  const std::chrono::nanoseconds start = threadCpuTime();
  std::size_t done = 0;
  while (done < n) {
    body(done++, 0);
    if (teamSize(threads) > 1 && threadCpuTime() - start > serial) break;
  }
  parallelForWorker(n - done, threads, 1,
                    [&](std::size_t i, int worker) { body(done + i, worker); });
}

}  // namespace apriori::mining
