// The benchmark console: each pass asks its questions, times one serial run
// as the baseline, then one parallel run per thread count of the sweep, and
// leaves their rows in "stats.csv".
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "bench/perf_timer.h"
#include "bench/run_summary.h"
#include "bench/source_file.h"
#include "containers/itemset_store.h"
#include "data/transaction_matrix.h"
#include "mining/mining_progress.h"

namespace apriori::console {
class ProgressDisplay;
}  // namespace apriori::console

namespace apriori::bench {

inline constexpr const char* kStatsPath = "stats.csv";

// Everything a pass works on. The answers are kept as typed and converted
// where they are used; they have been checked to convert when asked.
struct BenchmarkState {
  PerfTimer timer;
  containers::ItemsetStore largeItemsets;
  data::MatrixDims transactionSizeInfo;
  data::TransactionMatrix transactions = nullptr;
  std::string filename;
  int minSupport = 0;
  std::string numTransactions;
  std::string numItems;
  std::string maxThreads;
  double serialTime = 0.0;
  // The transaction file as it was when it was loaded for the serial run;
  // every reload of the sweep must find the same file.
  FileIdentity sourceIdentity;
  // The runs of the pass, for the summary on a terminal.
  std::vector<SweepRow> sweepRows;
  // Shows what the pass is doing while it loads and mines; none by default.
  console::ProgressDisplay* progressDisplay = nullptr;
  // Where the running miner stands, read by the display's painting thread.
  mining::MiningProgress progress;

  BenchmarkState() = default;
  BenchmarkState(const BenchmarkState&) = delete;
  BenchmarkState& operator=(const BenchmarkState&) = delete;
  // A run that ended in an exception may leave a matrix loaded.
  ~BenchmarkState() { data::releaseMatrix(transactions, transactionSizeInfo); }

  // The progress line, when there is one: shown while loading and mining,
  // and always switched outside the timed intervals.
  void showProgress(const std::string& activity);
  void hideProgress();
  mining::MiningProgress* miningProgress();
  bool load(std::ostream& err);
};

// The converted value of a count answer that has been checked to convert.
int convertedAnswer(const std::string& answer);

// Times mineParallel for 2 up to maxThreads - 1 threads and appends a row for
// each. Before every reload the transaction file must still be the one of the
// serial run. Returns false, having reported it on `err` in one line, when the
// file changed or could not be reloaded or a row could not be written; the
// rows written until then stay.
bool runThreadSweep(BenchmarkState& state, std::ostream& err);

// The whole dialogue until the user declines to go on; returns the exit status.
// `display`, when given, shows the loading and mining on its progress line and
// is hidden again before every question; when it is enabled (standard error
// is a terminal) a summary table follows every pass.
int runBenchmark(std::istream& in, std::ostream& out, std::ostream& err,
                 console::ProgressDisplay* display = nullptr);

}  // namespace apriori::bench
