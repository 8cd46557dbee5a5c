// Per-level: one parallel region per level. The candidates of the level are
// shared out among the threads in chunks (dynamic schedule); each candidate
// is counted by one thread over every row, so no count is ever shared and no
// reduction is needed. Survivors stay in candidate order.
#include <algorithm>
#include <vector>

#include "mining/designs/candidates.h"
#include "mining/designs/dense_counting.h"
#include "mining/designs/dense_designs.h"

namespace {

// Two chunks per thread, so that a thread slowed by another process hands
// some of its share to the other. Every chunk is one more pass over all rows,
// and on a matrix larger than the cache that pass costs as much as the tests
// of a small chunk: on the 100,000 x 1,000 basket set at 1%, 2 threads spent
// 1.33-1.38 times the CPU time of 1 with four chunks per thread (1.28 with
// eight), and 0.86-0.90 times with two (designs_bench, cpu2/cpu1).
std::size_t chunkSize(std::size_t candidates, int threads) {
  return std::max<std::size_t>(1, candidates / (static_cast<std::size_t>(threads) * 2));
}

// Counts candidates [0, total) in chunks, one region; `count(first, last,
// out)` adds the full counts of [first, last) to out[0, last - first).
template <class CountRange>
std::vector<std::int64_t> countByChunks(std::size_t total, int threads, CountRange count) {
  std::vector<std::int64_t> counts(total, 0);
  const std::size_t chunk = chunkSize(total, threads);
  const auto chunks = static_cast<std::ptrdiff_t>((total + chunk - 1) / chunk);
#pragma omp parallel num_threads(threads)
  {
    // Counted privately, written out once per chunk: threads never share a
    // counter while counting.
    std::vector<std::int64_t> local(chunk);
#pragma omp for schedule(dynamic, 1)
    for (std::ptrdiff_t c = 0; c < chunks; ++c) {
      const std::size_t first = static_cast<std::size_t>(c) * chunk;
      const std::size_t last = std::min(total, first + chunk);
      std::fill(local.begin(), local.end(), 0);
      count(first, last, local.data());
      std::copy(local.begin(), local.begin() + static_cast<std::ptrdiff_t>(last - first),
                counts.begin() + static_cast<std::ptrdiff_t>(first));
    }
  }
  return counts;
}

}  // namespace

FrequentItemsets minePerLevel(const DenseMatrix& matrix, std::int64_t minSupport, int threads) {
  const std::int64_t support = effectiveSupport(minSupport);
  const int team = threads < 1 ? 1 : threads;
  const TransactionMatrix rows = matrix.rows();
  const int numRows = matrix.dims().numTransactions;
  const int numItems = matrix.dims().numItems;

  // Level 1: the items are the candidates.
  const std::vector<std::int64_t> itemCounts = countByChunks(
      static_cast<std::size_t>(numItems), team,
      [&](std::size_t first, std::size_t last, std::int64_t* out) {
        countItems(rows, 0, numRows, static_cast<int>(first), static_cast<int>(last), out);
      });
  FrequentLevel level = frequentItems(itemCounts, support);

  FrequentItemsets result;
  while (level.count() > 0) {
    const LevelCandidates candidates = joinAndPrune(level);
    result.levels.push_back(std::move(level));
    const std::vector<std::int64_t> counts = countByChunks(
        candidates.count(), team, [&](std::size_t first, std::size_t last, std::int64_t* out) {
          countCandidates(rows, 0, numRows, candidates, first, last, out);
        });
    level = keepFrequent(candidates, counts, support);
  }
  return result;
}
