#include "bench/benchmark_loop.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "bench/dialogue.h"
#include "bench/stats_file.h"
#include "console/progress_display.h"
#include "mining/serial_miner.h"

namespace apriori::bench {

namespace {

enum class PassEnd { kAnswered, kFinished, kRestart, kInputEnded, kFailed };

// The questions of a pass, up to the minimum support.
PassEnd askQuestions(BenchmarkState& state, std::istream& in, std::ostream& out,
                     std::ostream& err) {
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
  answer = askCount(in, out, err, "max Threads: ", CountRule::kMaxThreads);
  if (!answer) return PassEnd::kInputEnded;
  state.maxThreads = *answer;
  if (convertedAnswer(state.maxThreads) < 3) {
    err << "apriori-bench: max Threads " << convertedAnswer(state.maxThreads)
        << ": the parallel runs use 2 threads up to one below this answer, so below 3 there is "
           "none; this pass times the serial run only and writes no row to stats.csv\n";
  }

  const std::optional<int> minSupport =
      askMinSupport(in, out, err, convertedAnswer(state.numTransactions));
  if (!minSupport) return PassEnd::kInputEnded;
  state.minSupport = *minSupport;
  if (state.minSupport == 0) {
    err << "apriori-bench: warning: with a minimum support of 0 every combination of items is "
           "frequent; mining can take very long\n";
  }
  return PassEnd::kAnswered;
}

// Loads the file for the serial run, after checking that the sweep will be
// able to read the same file again.
bool loadForSerialRun(BenchmarkState& state, std::ostream& err) {
  // The system would read the name only up to the NUL and open another file.
  if (state.filename.find('\0') != std::string::npos) {
    err << "apriori-bench: the file name holds a NUL byte, which no file name can hold; the "
           "questions start again\n";
    return false;
  }
  int error = 0;
  switch (inspectSource(state.filename, state.sourceIdentity, error)) {
    case SourceState::kMissing:
      // A file that is not there starts the questions again, as it always
      // has; any other reason (a loop of links, a folder that cannot be
      // searched) is worth a line.
      if (error != ENOENT) {
        err << "apriori-bench: \"" << state.filename << "\": " << std::strerror(error)
            << "; the questions start again\n";
      }
      return false;
    case SourceState::kNotRegular:
      err << "apriori-bench: \"" << state.filename
          << "\" is not a regular file; the file is read again for every thread count, so a "
             "pipe or device cannot be used\n";
      return false;
    case SourceState::kRegular:
      break;
  }
  state.showProgress("loading " + state.filename);
  const bool loaded = state.load(err);
  state.hideProgress();
  return loaded;
}

void printSummary(const BenchmarkState& state, std::ostream& err) {
  PassFigures pass;
  pass.filename = state.filename;
  pass.numTransactions = convertedAnswer(state.numTransactions);
  pass.numItems = convertedAnswer(state.numItems);
  pass.minSupport = state.minSupport;
  pass.serialSeconds = state.serialTime;
  pass.rows = state.sweepRows;
  std::error_code ignored;
  const std::filesystem::path where = std::filesystem::absolute(kStatsPath, ignored);
  err << formatSummary(pass, where.empty() ? kStatsPath : where.string()) << std::flush;
}

PassEnd runPass(BenchmarkState& state, std::istream& in, std::ostream& out, std::ostream& err) {
  // Held until the pass ends, so that a second program in this folder cannot
  // mix its rows into this pass's.
  StatsLock lock;
  if (!lock.acquire(kStatsPath, err)) return PassEnd::kFailed;

  if (const PassEnd asked = askQuestions(state, in, out, err); asked != PassEnd::kAnswered) {
    return asked;
  }
  state.largeItemsets.clear();
  state.sweepRows.clear();
  if (!loadForSerialRun(state, err)) return PassEnd::kRestart;
  // The rows of the last pass go only now that this pass is sure to mine.
  if (!writeStatsHeader(kStatsPath, err)) {
    data::releaseMatrix(state.transactions, state.transactionSizeInfo);
    return PassEnd::kFailed;
  }

  state.showProgress("serial run");
  state.timer.start();
  mining::mineSerial(state.transactions, state.transactionSizeInfo, state.minSupport,
                     state.largeItemsets, state.miningProgress());
  state.serialTime = state.timer.elapsed();
  state.hideProgress();
  data::releaseMatrix(state.transactions, state.transactionSizeInfo);

  if (!runThreadSweep(state, err)) return PassEnd::kFailed;
  if (state.progressDisplay != nullptr && state.progressDisplay->enabled()) {
    printSummary(state, err);
  }
  return askContinue(in, out, err) ? PassEnd::kRestart : PassEnd::kFinished;
}

}  // namespace

int runBenchmark(std::istream& in, std::ostream& out, std::ostream& err,
                 console::ProgressDisplay* display) {
  BenchmarkState state;
  state.progressDisplay = display;
  for (;;) {
    const PassEnd end = runPass(state, in, out, err);
    if (lastOutputError() != 0) {
      err << "apriori-bench: cannot write to standard output: " << std::strerror(lastOutputError())
          << '\n';
      return 1;
    }
    switch (end) {
      case PassEnd::kAnswered:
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

}  // namespace apriori::bench
