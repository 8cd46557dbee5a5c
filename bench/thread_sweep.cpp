// The sweep of one pass over the thread counts, and the steps it shares with
// the serial run.
#include "bench/benchmark_loop.h"
#include "bench/level_progress.h"
#include "bench/stats_file.h"
#include "console/progress_display.h"
#include "mining/parallel_miner.h"

namespace apriori::bench {

int convertedAnswer(const std::string& answer) { return data::toInt32(answer).value_or(0); }

void BenchmarkState::showProgress(const std::string& activity) {
  if (progressDisplay == nullptr) return;
  // Each activity counts its own levels from none.
  progress.startLevel(0, 0);
  progressDisplay->show(activity, [this] { return describeLevel(snapshotOf(progress)); });
}

void BenchmarkState::hideProgress() {
  if (progressDisplay != nullptr) progressDisplay->hide();
}

mining::MiningProgress* BenchmarkState::miningProgress() {
  // A run whose progress nobody can see does not even store into it.
  return progressDisplay != nullptr && progressDisplay->enabled() ? &progress : nullptr;
}

bool BenchmarkState::load(std::ostream& err) {
  return data::loadTransactions(transactions, transactionSizeInfo, filename, numTransactions,
                                numItems, err);
}

namespace {

// Empty when the file is still the one the serial run mined; otherwise what happened to it.
std::string sourceChange(const BenchmarkState& state) {
  FileIdentity now;
  int error = 0;
  switch (inspectSource(state.filename, now, error)) {
    case SourceState::kMissing:
      return "is gone";
    case SourceState::kNotRegular:
      return "is no longer a regular file";
    case SourceState::kRegular:
      break;
  }
  return now == state.sourceIdentity ? "" : "changed (size, modification time or inode)";
}

}  // namespace

bool runThreadSweep(BenchmarkState& state, std::ostream& err) {
  for (int nbThreads = 2; nbThreads < convertedAnswer(state.maxThreads); ++nbThreads) {
    state.largeItemsets.clear();
    const std::string threads = std::to_string(nbThreads) + " threads";
    // Shown before the check, so that whoever watches the line knows the
    // check for this count has not been made yet.
    state.showProgress("loading " + state.filename + " for " + threads);
    const std::string change = sourceChange(state);
    if (!change.empty() || !state.load(err)) {
      state.hideProgress();
      err << "apriori-bench: \"" << state.filename << "\" "
          << (change.empty() ? "could not be read again" : change)
          << " after the serial run; the sweep stops before the run with " << threads << '\n';
      return false;
    }
    state.showProgress("parallel run, " + threads);
    state.timer.start();
    mining::mineParallel(state.transactions, state.transactionSizeInfo, state.minSupport,
                         state.largeItemsets, nbThreads, state.miningProgress());
    const double parallelTime = state.timer.elapsed();
    state.hideProgress();
    const auto speedUp = static_cast<float>(state.serialTime / parallelTime);
    const float efficacity = speedUp / static_cast<float>(nbThreads);
    const float realEfficacity = speedUp / 4.0f;
    const bool written =
        appendStatsRow(kStatsPath, nbThreads, convertedAnswer(state.numTransactions),
                       convertedAnswer(state.numItems), state.minSupport,
                       static_cast<float>(parallelTime), speedUp, efficacity, realEfficacity, err);
    data::releaseMatrix(state.transactions, state.transactionSizeInfo);
    if (!written) return false;
    state.sweepRows.push_back({nbThreads, parallelTime, speedUp, efficacity});
  }
  return true;
}

}  // namespace apriori::bench
