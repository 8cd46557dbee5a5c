#include "bench/benchmark_loop.h"

#include <optional>

#include "bench/dialogue.h"
#include "bench/progress_display.h"
#include "bench/stats_file.h"
#include "mining/parallel_miner.h"
#include "mining/serial_miner.h"

namespace {

// The answers have been checked when they were given, so these conversions succeed.
int converted(const std::string& answer) { return toInt32(answer).value_or(0); }

bool load(BenchmarkState& state, std::ostream& err) {
  return loadTransactions(state.transactions, state.transactionSizeInfo, state.filename,
                          state.numTransactions, state.numItems, err);
}

// The progress line, when there is one: shown while loading and mining, and
// always switched outside the timed intervals.
void showProgress(BenchmarkState& state, const std::string& activity) {
  if (state.progressDisplay != nullptr) state.progressDisplay->show(activity);
}

void hideProgress(BenchmarkState& state) {
  if (state.progressDisplay != nullptr) state.progressDisplay->hide();
}

MiningProgress* miningProgress(BenchmarkState& state) {
  return state.progressDisplay != nullptr ? state.progressDisplay->progress() : nullptr;
}

enum class PassEnd { kFinished, kRestart, kInputEnded, kFailed };

PassEnd runPass(BenchmarkState& state, std::istream& in, std::ostream& out, std::ostream& err) {
  if (!writeStatsHeader(kStatsPath, err)) return PassEnd::kFailed;

  std::optional<std::string> filename = askFileName(in, out);
  // Nothing of this pass has been asked yet: the end of input is a plain end.
  if (!filename) return PassEnd::kFinished;
  state.filename = *filename;

  std::optional<std::string> answer =
      askCount(in, out, err, "number Transactions: ", CountRule::kNotNegative);
  if (!answer) return PassEnd::kInputEnded;
  state.numTransactions = *answer;
  answer = askCount(in, out, err, "number Items: ", CountRule::kNotNegative);
  if (!answer) return PassEnd::kInputEnded;
  state.numItems = *answer;
  answer = askCount(in, out, err, "max Threads: ", CountRule::kAnyInteger);
  if (!answer) return PassEnd::kInputEnded;
  state.maxThreads = *answer;

  const std::optional<int> minSupport = askMinSupport(in, out, converted(state.numTransactions));
  if (!minSupport) return PassEnd::kInputEnded;
  state.minSupport = *minSupport;
  if (state.minSupport == 0) {
    err << "apriori-bench: warning: with a minimum support of 0 every combination of items is "
           "frequent; mining can take very long\n";
  }

  state.largeItemsets.clear();
  showProgress(state, "loading " + state.filename);
  if (!load(state, err)) {
    hideProgress(state);
    return PassEnd::kRestart;
  }
  showProgress(state, "serial run");
  state.timer.start();
  mineSerial(state.transactions, state.transactionSizeInfo, state.minSupport, state.largeItemsets,
             miningProgress(state));
  state.serialTime = state.timer.elapsed();
  hideProgress(state);
  releaseMatrix(state.transactions, state.transactionSizeInfo);

  if (!runThreadSweep(state, err)) return PassEnd::kFailed;
  return askContinue(in, out) ? PassEnd::kRestart : PassEnd::kFinished;
}

}  // namespace

bool runThreadSweep(BenchmarkState& state, std::ostream& err) {
  for (int nbThreads = 2; nbThreads < converted(state.maxThreads); ++nbThreads) {
    state.largeItemsets.clear();
    const std::string threads = std::to_string(nbThreads) + " threads";
    showProgress(state, "loading " + state.filename + " for " + threads);
    if (!load(state, err)) {
      hideProgress(state);
      continue;
    }
    showProgress(state, "parallel run, " + threads);
    state.timer.start();
    mineParallel(state.transactions, state.transactionSizeInfo, state.minSupport,
                 state.largeItemsets, nbThreads, miningProgress(state));
    const double parallelTime = state.timer.elapsed();
    hideProgress(state);
    const auto speedUp = static_cast<float>(state.serialTime / parallelTime);
    const float efficacity = speedUp / static_cast<float>(nbThreads);
    const float realEfficacity = speedUp / 4.0f;
    const bool written =
        appendStatsRow(kStatsPath, nbThreads, converted(state.numTransactions),
                       converted(state.numItems), state.minSupport,
                       static_cast<float>(parallelTime), speedUp, efficacity, realEfficacity, err);
    releaseMatrix(state.transactions, state.transactionSizeInfo);
    if (!written) return false;
  }
  return true;
}

int runBenchmark(std::istream& in, std::ostream& out, std::ostream& err, ProgressDisplay* display) {
  BenchmarkState state;
  state.progressDisplay = display;
  for (;;) {
    switch (runPass(state, in, out, err)) {
      case PassEnd::kRestart:
        continue;
      case PassEnd::kFinished:
        return 0;
      case PassEnd::kInputEnded:
        err << "apriori-bench: the input ended before the questions of this pass were "
               "answered\n";
        return 1;
      case PassEnd::kFailed:
        return 1;
    }
  }
}
