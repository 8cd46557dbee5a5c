// A loop over [0, n) in chunks, shared out dynamically among threads, that
// carries an exception out of the parallel region instead of terminating.
#pragma once

#include <omp.h>

#include <algorithm>
#include <cstddef>
#include <exception>

namespace vertical_detail {

// Chunks of at least `minChunk` and a multiple of 16 elements (a cache line of
// 4-byte counts), about 16 a thread so that uneven costs even out.
inline std::size_t chunkFor(std::size_t n, int threads, std::size_t minChunk = 16) {
  std::size_t chunk = n / (static_cast<std::size_t>(threads) * 16);
  chunk = std::max(chunk, minChunk);
  return (chunk + 15) / 16 * 16;
}

// Calls body(begin, end, worker) for each chunk, `worker` from 0 to threads - 1
// (the caller's own thread is 0 when the loop runs inline, even inside an
// outer parallel region); rethrows the first exception.
template <class Body>
void parallelChunks(int threads, std::size_t n, std::size_t chunk, Body body) {
  if (n == 0) return;
  const std::size_t chunks = (n + chunk - 1) / chunk;
  if (threads <= 1 || chunks == 1) {
    body(std::size_t{0}, n, std::size_t{0});
    return;
  }
  std::exception_ptr error;
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
  for (std::size_t c = 0; c < chunks; ++c) {
    try {
      body(c * chunk, std::min(n, (c + 1) * chunk), static_cast<std::size_t>(omp_get_thread_num()));
    } catch (...) {
#pragma omp critical(vertical_error)
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace vertical_detail
