// The one way the designs run work on OpenMP threads. An exception may not
// leave a parallel region (the runtime ends the program with
// std::terminate), so every helper here catches what a piece of work throws,
// lets the other threads stop early, and throws the first error again on the
// calling thread once the region has ended: std::bad_alloc inside a region
// then becomes the same clear "not enough memory" as anywhere else.
#pragma once

#include <omp.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>

namespace apriori::mining {

// The designs' shared rule: a thread count below 1 is taken as 1.
inline int teamSize(int threads) { return threads < 1 ? 1 : threads; }

// Holds the first exception thrown by any thread of a region or any task.
class RegionErrors {
 public:
  // Runs `work`, keeping what it throws instead of letting it escape.
  template <class Work>
  void run(Work&& work) noexcept {
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!first_) first_ = std::current_exception();
      failed_.store(true, std::memory_order_relaxed);
    }
  }
  // True once some work failed: the rest may be skipped.
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  // Throws the first error, if any; call after the region or taskwait.
  void rethrow() {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr first_;
  std::atomic<bool> failed_{false};
};

// body(i, worker) for every i in [0, n), on teamSize(threads) threads, chunks
// of `chunk` iterations handed out dynamically. One thread runs it without
// opening a region. `worker`, from 0 to teamSize(threads) - 1, names the
// thread that runs i, for scratch kept per thread. Inside an outer region
// (nested regions run on one thread) every i runs on worker 0.
template <class Body>
void parallelForWorker(std::size_t n, int threads, std::size_t chunk, Body&& body) {
  const int team = teamSize(threads);
  if (chunk < 1) chunk = 1;
  RegionErrors errors;
  if (team == 1 || n <= chunk) {
    for (std::size_t i = 0; i < n; ++i) body(i, 0);
    return;
  }
#pragma omp parallel for num_threads(team) schedule(dynamic, chunk)
  for (std::size_t i = 0; i < n; ++i) {
    if (!errors.failed()) errors.run([&] { body(i, omp_get_thread_num()); });
  }
  errors.rethrow();
}

// The same for a body(i) that keeps nothing per thread.
template <class Body>
void parallelFor(std::size_t n, int threads, std::size_t chunk, Body&& body) {
  parallelForWorker(n, threads, chunk, [&](std::size_t i, int) { body(i); });
}

// body(thread, team) once on each thread of a region of teamSize(threads).
// The body must not wait at a barrier for the others: a thread that threw
// would never come.
template <class Body>
void parallelRegion(int threads, Body&& body) {
  const int team = teamSize(threads);
  RegionErrors errors;
  if (team == 1) {
    body(0, 1);
    return;
  }
#pragma omp parallel num_threads(team)
  errors.run([&] { body(omp_get_thread_num(), omp_get_num_threads()); });
  errors.rethrow();
}

}  // namespace apriori::mining
