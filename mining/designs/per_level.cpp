// Per-level: one parallel region per level. The candidates of the level are
// shared out among the threads in chunks (dynamic schedule); each candidate
// is counted by one thread over every row, so no count is ever shared and no
// reduction is needed.
#include <algorithm>
#include <vector>

#include "mining/designs/dense_counting.h"
#include "mining/designs/dense_designs.h"
#include "mining/parallel.h"

namespace apriori::mining {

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

// Fewer tests than this (candidates x rows) take a millisecond or so: they
// stay on one thread rather than pay for waking the others.
constexpr double kSmallLevel = 1 << 21;

// Fills counts[0, total) in chunks, one region; `count(first, last, out)`
// adds the full counts of [first, last) to out[0, last - first) over all
// `rows`. A stop leaves the chunks not yet begun uncounted.
template <class CountRange>
void countByChunks(std::span<std::int64_t> counts, int rows, const LevelRun& run,
                   CountRange count) {
  const std::size_t total = counts.size();
  const int team = static_cast<double>(total) * rows < kSmallLevel ? 1 : run.threads();
  const std::size_t chunk = chunkSize(total, team);
  parallelFor((total + chunk - 1) / chunk, team, 1, [&](std::size_t c) {
    if (run.stopRequested()) return;
    const std::size_t first = c * chunk;
    const std::size_t last = std::min(total, first + chunk);
    // Counted privately, written out once per chunk: threads never share a
    // counter while counting.
    std::vector<std::int64_t> local(last - first, 0);
    count(first, last, local.data());
    std::copy(local.begin(), local.end(), counts.begin() + static_cast<std::ptrdiff_t>(first));
  });
}

class PerLevel : public LevelCounting {
 public:
  explicit PerLevel(const data::DenseMatrix& matrix) : matrix_(matrix) {}

  std::size_t numItems() const override {
    return static_cast<std::size_t>(matrix_.dims().numItems);
  }
  void countItems(std::span<std::int64_t> counts, const LevelRun& run) override {
    const int rows = matrix_.dims().numTransactions;
    countByChunks(counts, rows, run, [&](std::size_t first, std::size_t last, std::int64_t* out) {
      mining::countItems(matrix_.rows(), 0, matrix_.dims().numTransactions, static_cast<int>(first),
                         static_cast<int>(last), out);
    });
  }
  void countCandidates(const FrequentLevel& level, const LevelCandidates& candidates,
                       std::span<std::int64_t> counts, const LevelRun& run) override {
    const int rows = matrix_.dims().numTransactions;
    countByChunks(counts, rows, run, [&](std::size_t first, std::size_t last, std::int64_t* out) {
      mining::countCandidates(matrix_.rows(), 0, matrix_.dims().numTransactions, level, candidates,
                              first, last, out);
    });
  }

 private:
  const data::DenseMatrix& matrix_;
};

}  // namespace

std::unique_ptr<LevelCounting> perLevelCounting(const data::DenseMatrix& matrix) {
  return std::make_unique<PerLevel>(matrix);
}

}  // namespace apriori::mining
