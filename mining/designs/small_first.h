// A loop that wakes other threads only when the work is worth it: waking
// them costs tens of microseconds on an idle machine and milliseconds on a
// busy one, more than a small level's whole work.
#pragma once

#include <chrono>
#include <cstddef>

#include "mining/parallel.h"

// body(i, worker) for every i in [0, n), in order on the calling thread
// (worker 0) until `serial` has passed, then the rest shared out among
// teamSize(threads) threads (parallelForWorker; an exception is carried out).
// What each i does must not depend on which thread runs it.
template <class Body>
void smallFirst(std::size_t n, int threads, std::chrono::microseconds serial, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t done = 0;
  while (done < n) {
    body(done++, 0);
    if (teamSize(threads) > 1 && std::chrono::steady_clock::now() - start > serial) break;
  }
  parallelForWorker(n - done, threads, 1,
                    [&](std::size_t i, int worker) { body(done + i, worker); });
}
