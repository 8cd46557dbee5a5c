// The progress line must not slow the timed mining runs down. Each iteration
// mines the same matrix twice, once as apriori-bench does without a terminal
// (no progress object, no display thread) and once with the display on: the
// miner updating a real MiningProgress and the display's thread reading it and
// painting five times a second (to /dev/null here). The order alternates
// between iterations so that neither side always runs second.
//
//   build/perf/bin/progress_bench
//
// Counters: off_s and on_s are the mean times of one run, off_min_s and
// on_min_s the fastest, ratio = on_s / off_s and ratio_min = on_min_s /
// off_min_s (1.0 means no cost; the run-to-run noise of this machine is a
// few per cent).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

#include "bench/level_progress.h"
#include "console/progress_display.h"
#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "mining/parallel_miner.h"
#include "mining/serial_miner.h"

using apriori::console::ProgressDisplay;

using apriori::containers::ItemsetList;
using apriori::containers::ItemsetStore;

using apriori::data::DenseMatrix;

using apriori::mining::mineParallel;
using apriori::mining::mineSerial;
using apriori::mining::MiningProgress;

using apriori::bench::describeLevel;
using apriori::bench::snapshotOf;

namespace {

// A 30% dense matrix of random cells.
DenseMatrix randomMatrix(int numTransactions, int numItems) {
  DenseMatrix matrix = DenseMatrix::zeros(numTransactions, numItems);
  std::mt19937 rng(5);
  std::bernoulli_distribution present(0.3);
  for (int t = 0; t < numTransactions; ++t) {
    for (int i = 0; i < numItems; ++i) matrix.rows()[t][i] = present(rng) ? 1 : 0;
  }
  return matrix;
}

class DevNull {
 public:
  DevNull() : fd_(open("/dev/null", O_WRONLY)) {
    if (fd_ < 0) throw std::runtime_error("cannot open /dev/null");
  }
  ~DevNull() { close(fd_); }
  DevNull(const DevNull&) = delete;
  DevNull& operator=(const DevNull&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Arguments: thread count (1 = the serial miner), transactions, items, minimum
// support in per cent. 30% density: with 10% support no pair is frequent and
// every one of them is counted in full; with 5% every pair is frequent and the
// triples are counted in full.
void BM_ProgressOffVsOn(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const DenseMatrix matrix =
      randomMatrix(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  const int minSupport = matrix.dims().numTransactions / 100 * static_cast<int>(state.range(3));
  const DevNull sink;
  ItemsetStore result;

  // One run timed exactly as the benchmark loop times it: the display is
  // shown before the timer starts and hidden after it stops.
  auto timedRun = [&](bool withProgress) {
    ProgressDisplay display("apriori-bench", sink.fd(), withProgress);
    MiningProgress progress;
    MiningProgress* const published = withProgress ? &progress : nullptr;
    result.clear();
    display.show("mining", [&progress] { return describeLevel(snapshotOf(progress)); });
    const auto start = std::chrono::steady_clock::now();
    if (threads <= 1) {
      mineSerial(matrix.rows(), matrix.dims(), minSupport, result, published);
    } else {
      mineParallel(matrix.rows(), matrix.dims(), minSupport, result, threads, published);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    display.hide();
    return seconds;
  };

  double offTotal = 0, onTotal = 0, offMin = 1e300, onMin = 1e300;
  bool onFirst = false;
  for (auto _ : state) {
    double off = 0, on = 0;
    if (onFirst) {
      on = timedRun(true);
      off = timedRun(false);
    } else {
      off = timedRun(false);
      on = timedRun(true);
    }
    onFirst = !onFirst;
    offTotal += off;
    onTotal += on;
    offMin = std::min(offMin, off);
    onMin = std::min(onMin, on);
    state.SetIterationTime(off + on);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["off_s"] = offTotal / n;
  state.counters["on_s"] = onTotal / n;
  state.counters["ratio"] = onTotal / offTotal;
  state.counters["off_min_s"] = offMin;
  state.counters["on_min_s"] = onMin;
  state.counters["ratio_min"] = onMin / offMin;
  ItemsetList level;
  int itemsets = 0;
  for (int k = 1; k <= result.bucketCount(); ++k) {
    result.getLevel(level, k);
    itemsets += level.size();
  }
  state.counters["itemsets"] = itemsets;
}
BENCHMARK(BM_ProgressOffVsOn)
    ->ArgNames({"threads", "transactions", "items", "support%"})
    ->Args({1, 20000, 24, 5})
    ->Args({2, 50000, 16, 10})
    ->Args({3, 50000, 16, 10})
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
