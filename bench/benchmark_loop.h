// The benchmark console: each pass asks its questions, times one serial run
// as the baseline, then one parallel run per thread count of the sweep, and
// leaves their rows in "stats.csv".
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "bench/perf_timer.h"
#include "containers/itemset_store.h"
#include "data/transaction_matrix.h"

inline constexpr const char* kStatsPath = "stats.csv";

class ProgressDisplay;

// Everything a pass works on. The answers are kept as typed and converted
// where they are used; they have been checked to convert when asked.
struct BenchmarkState {
  PerfTimer timer;
  ItemsetStore largeItemsets;
  MatrixDims transactionSizeInfo;
  TransactionMatrix transactions = nullptr;
  std::string filename;
  int minSupport = 0;
  std::string numTransactions;
  std::string numItems;
  std::string maxThreads;
  double serialTime = 0.0;
  // Shows what the pass is doing while it loads and mines; none by default.
  ProgressDisplay* progressDisplay = nullptr;

  BenchmarkState() = default;
  BenchmarkState(const BenchmarkState&) = delete;
  BenchmarkState& operator=(const BenchmarkState&) = delete;
  // A run that ended in an exception may leave a matrix loaded.
  ~BenchmarkState() { releaseMatrix(transactions, transactionSizeInfo); }
};

// Times mineParallel for 2 up to maxThreads - 1 threads and appends a row for
// each. Returns false when a row could not be written (reported on `err`).
bool runThreadSweep(BenchmarkState& state, std::ostream& err);

// The whole dialogue until the user declines to go on; returns the exit status.
// `display`, when given, shows the loading and mining on its progress line and
// is hidden again before every question.
int runBenchmark(std::istream& in, std::ostream& out, std::ostream& err,
                 ProgressDisplay* display = nullptr);
