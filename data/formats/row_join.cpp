#include "data/formats/row_join.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace apriori::data::formats::detail {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 on; older kernels refuse it, which costs nothing
#endif

// Faults in the whole pages of [begin, begin + bytes), a slice per thread.
// Only a hint: the vector's own writes fault in whatever it leaves out.
void prefault(void* begin, std::size_t bytes, int threads) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) / page * page;
  if (threads < 2 || last <= first) return;
  const std::uintptr_t slice = ((last - first) / page + threads - 1) / threads * page;
#pragma omp parallel for num_threads(threads)
  for (int t = 0; t < threads; ++t) {
    const std::uintptr_t from = first + static_cast<std::uintptr_t>(t) * slice;
    if (from >= last) continue;
    madvise(reinterpret_cast<void*>(from), std::min(slice, last - from), MADV_POPULATE_WRITE);
  }
}

template <class T>
void sizeFaulted(std::vector<T>& array, std::size_t size, int threads) {
  std::vector<T>().swap(array);
  array.reserve(size);
  prefault(array.data(), size * sizeof(T), threads);
  array.resize(size);
}

}  // namespace

void sizeJoined(TransactionList& out, std::size_t rows, std::size_t items, int threads) {
  sizeFaulted(out.offsets, rows + 1, threads);
  sizeFaulted(out.items, items, threads);
}

}  // namespace apriori::data::formats::detail
