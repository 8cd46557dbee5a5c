// Count distribution: one parallel region per level. Each thread counts
// every candidate of the level over its own blocks of rows into a private
// array; the arrays are then added in one separate step, and a CountSum, when
// given, adds the counts of the other processes that hold the other rows
// (the level loop takes every decision on those sums, so every process
// derives the same candidates; level 1 counts every item, so the arrays of
// all processes line up).
#include <algorithm>
#include <vector>

#include "mining/designs/dense_counting.h"
#include "mining/designs/dense_designs.h"
#include "mining/parallel.h"

namespace apriori::mining {

namespace {

// Counters past the end of each private array, so that no two threads'
// arrays share a cache line.
constexpr std::size_t kPadding = 64 / sizeof(std::int64_t);

// The one place where the threads' counts of a level are added.
void sumThreadCounts(const std::vector<std::vector<std::int64_t>>& perThread,
                     std::span<std::int64_t> total) {
  for (const std::vector<std::int64_t>& counts : perThread) {
    if (counts.empty()) continue;  // a thread that counted no block
    for (std::size_t c = 0; c < total.size(); ++c) total[c] += counts[c];
  }
}

// Fills `counts` over every row, one region: `count(rowBegin, rowEnd, out)`
// adds the counts of those rows to out[0, counts.size()). The rows go out in
// blocks, about eight per thread, so that a thread slowed by another process
// does not hold up the level. A stop leaves the blocks not yet begun uncounted.
template <class CountRows>
void countLevel(int numRows, std::span<std::int64_t> counts, const LevelRun& run, CountRows count) {
  // Fewer tests than this (counts x rows) take a millisecond or so: they
  // stay on one thread rather than pay for waking the others.
  constexpr double kSmallLevel = 1 << 21;
  const int team = static_cast<double>(counts.size()) * numRows < kSmallLevel ? 1 : run.threads();
  std::vector<std::vector<std::int64_t>> perThread(static_cast<std::size_t>(team));
  // In 64 bits: a row count near the int limit must not overflow the bounds.
  const std::int64_t rowCount = numRows;
  const std::int64_t parts = static_cast<std::int64_t>(team) * 8;
  const std::int64_t block = std::max<std::int64_t>(1, (rowCount + parts - 1) / parts);
  const auto blocks = static_cast<std::size_t>((rowCount + block - 1) / block);
  parallelForWorker(blocks, team, 1, [&](std::size_t b, int worker) {
    if (run.stopRequested()) return;
    // Allocated by the thread that fills it, on its first block.
    std::vector<std::int64_t>& mine = perThread[static_cast<std::size_t>(worker)];
    if (mine.empty()) mine.assign(counts.size() + kPadding, 0);
    const auto begin = static_cast<std::int64_t>(b) * block;
    count(static_cast<int>(begin), static_cast<int>(std::min(rowCount, begin + block)),
          mine.data());
  });
  sumThreadCounts(perThread, counts);
}

class CountDistribution : public LevelCounting {
 public:
  explicit CountDistribution(const data::DenseMatrix& matrix) : matrix_(matrix) {}

  std::size_t numItems() const override {
    return static_cast<std::size_t>(matrix_.dims().numItems);
  }
  void countItems(std::span<std::int64_t> counts, const LevelRun& run) override {
    const int numItems = matrix_.dims().numItems;
    countLevel(matrix_.dims().numTransactions, counts, run,
               [&](int rowBegin, int rowEnd, std::int64_t* out) {
                 mining::countItems(matrix_.rows(), rowBegin, rowEnd, 0, numItems, out);
               });
  }
  void countCandidates(const FrequentLevel& level, const LevelCandidates& candidates,
                       std::span<std::int64_t> counts, const LevelRun& run) override {
    countLevel(matrix_.dims().numTransactions, counts, run,
               [&](int rowBegin, int rowEnd, std::int64_t* out) {
                 mining::countCandidates(matrix_.rows(), rowBegin, rowEnd, level, candidates, 0,
                                         candidates.count(), out);
               });
  }

 private:
  const data::DenseMatrix& matrix_;
};

}  // namespace

std::unique_ptr<LevelCounting> countDistributionCounting(const data::DenseMatrix& matrix) {
  return std::make_unique<CountDistribution>(matrix);
}

}  // namespace apriori::mining
