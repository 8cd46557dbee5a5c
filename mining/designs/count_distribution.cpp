// Count distribution: one parallel region per level. Each thread counts
// every candidate of the level over its own blocks of rows into a private
// array; the arrays are then added in one separate step, and a CountSum, when
// given, adds the counts of the other processes that hold the other rows.
// Candidates come only from summed counts, so every process derives the same
// ones; level 1 counts every item, so the arrays of all processes line up.
#include <omp.h>

#include <algorithm>
#include <vector>

#include "mining/designs/candidates.h"
#include "mining/designs/dense_counting.h"
#include "mining/designs/dense_designs.h"

namespace {

// Counters past the end of each private array, so that no two threads'
// arrays share a cache line.
constexpr std::size_t kPadding = 64 / sizeof(std::int64_t);

// The one place where the threads' counts of a level are added.
void sumThreadCounts(const std::vector<std::vector<std::int64_t>>& perThread,
                     std::span<std::int64_t> total) {
  std::fill(total.begin(), total.end(), 0);
  for (const std::vector<std::int64_t>& counts : perThread) {
    if (counts.empty()) continue;  // a thread the runtime did not start
    for (std::size_t c = 0; c < total.size(); ++c) total[c] += counts[c];
  }
}

// Counts `total` candidates over every row, one region: `count(rowBegin,
// rowEnd, out)` adds the counts of those rows to out[0, total). The rows go
// out in blocks, about eight per thread, so that a thread slowed by another
// process does not hold up the level.
template <class CountRows>
std::vector<std::int64_t> countLevel(int numRows, std::size_t total, int threads,
                                     const CountSum* sum, CountRows count) {
  std::vector<std::vector<std::int64_t>> perThread(static_cast<std::size_t>(threads));
  // In 64 bits: a row count near the int limit must not overflow the bounds.
  const std::int64_t rowCount = numRows;
  const std::int64_t parts = static_cast<std::int64_t>(threads) * 8;
  const std::int64_t block = std::max<std::int64_t>(1, (rowCount + parts - 1) / parts);
  const auto blocks = static_cast<int>((rowCount + block - 1) / block);
#pragma omp parallel num_threads(threads)
  {
    // Allocated by the thread that fills it.
    std::vector<std::int64_t>& mine = perThread[static_cast<std::size_t>(omp_get_thread_num())];
    mine.assign(total + kPadding, 0);
#pragma omp for schedule(dynamic, 1)
    for (int b = 0; b < blocks; ++b) {
      count(static_cast<int>(b * block), static_cast<int>(std::min(rowCount, (b + 1) * block)),
            mine.data());
    }
  }
  std::vector<std::int64_t> counts(total, 0);
  sumThreadCounts(perThread, counts);
  if (sum != nullptr) (*sum)(counts);
  return counts;
}

}  // namespace

FrequentItemsets mineCountDistribution(const DenseMatrix& matrix, std::int64_t minSupport,
                                       int threads, const CountSum* sum) {
  const std::int64_t support = effectiveSupport(minSupport);
  const int team = threads < 1 ? 1 : threads;
  const TransactionMatrix rows = matrix.rows();
  const int numRows = matrix.dims().numTransactions;
  const int numItems = matrix.dims().numItems;

  const std::vector<std::int64_t> itemCounts =
      countLevel(numRows, static_cast<std::size_t>(numItems), team, sum,
                 [&](int rowBegin, int rowEnd, std::int64_t* out) {
                   countItems(rows, rowBegin, rowEnd, 0, numItems, out);
                 });
  FrequentLevel level = frequentItems(itemCounts, support);

  FrequentItemsets result;
  while (level.count() > 0) {
    const LevelCandidates candidates = joinAndPrune(level);
    result.levels.push_back(std::move(level));
    // Every process has the same candidates, so all stop here together.
    if (candidates.count() == 0) break;
    const std::vector<std::int64_t> counts = countLevel(
        numRows, candidates.count(), team, sum, [&](int rowBegin, int rowEnd, std::int64_t* out) {
          countCandidates(rows, rowBegin, rowEnd, candidates, 0, candidates.count(), out);
        });
    level = keepFrequent(candidates, counts, support);
  }
  return result;
}
