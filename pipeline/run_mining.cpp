// The steps of a run once the design is chosen: the output opened, the
// design prepared and run under the progress line, the results checked and
// written, the times told.
#include <cstdio>
#include <new>
#include <stdexcept>

#include "data/output_file.h"
#include "pipeline/run_steps.h"
#include "pipeline/stopwatch.h"

namespace apriori::pipeline {

namespace {

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

}  // namespace

std::optional<int> RunSteps::openOutput() {
  std::string error;
  ResultsOptions options;
  options.format = r_.outputFormat;
  options.csvNames = r_.csvNames;
  options.count = r_.count;
  options.verify = r_.verify;
  options.rules = rules_ ? &*rules_ : nullptr;
  options.writes = context_.speaks();
  options.transactions = context_.totalTransactions(input_.list);
  // The last moment a signal may call the run off; past it the output is
  // renamed into place and the run is a success (OutputFile::commit).
  options.commitGate = [this] {
    if (console::StopOnSignal::settle() == 0) return std::string();
    stoppedAtCommit_ = true;
    return std::string(kStoppedBySignal);
  };
  results_ = std::make_unique<ResultsOut>(options, input_.labels);
  if (context_.speaks() && !results_->open(r_.output, error) && error.empty()) {
    error = "cannot write " + r_.output;
  }
  return agreed(error, console::kExitFailure);
}

std::optional<int> RunSteps::prepare() {
  Stopwatch clock;
  const std::string error =
      context_.runAgreed([&] { miner_ = context_.prepare(*design_, input_.list, params_.threads); },
                         outOfMemory(inputName(r_.input) + ": not enough memory for the " +
                                     std::string(design_->name) + " layout of these transactions"));
  times_.layout = context_.slowest(clock.lap());
  if (!error.empty()) return stop(error, console::kExitFailure);
  times_.layoutBytes = miner_->bytes();
  // Only the checker needs the transactions again: give their memory back.
  if (!r_.verify) input_.list = data::TransactionList();
  return std::nullopt;
}

std::optional<int> RunSteps::mine(RunMonitor& monitor) {
  Stopwatch clock;
  mining::ItemsetReceiver& out = results_->receiver();
  monitor.watch(&out, "mining with " + std::string(design_->name));
  context_.miningStarts(context_.speaks() ? results_.get() : nullptr);
  std::string error = context_.runAgreed(
      [&] {
        miner_->mine(params_, out);
        if (RunMonitor::interrupted() != 0) throw std::runtime_error(kStoppedBySignal);
        if (const std::string failed = results_->miningError(); !failed.empty()) {
          throw std::runtime_error(failed);
        }
      },
      outOfMemory("not enough memory for this file at this support"));
  monitor.watch(nullptr, "");
  times_.mining = context_.slowest(clock.lap());
  if (!error.empty()) results_->discard();
  return stopAgreed(error);
}

std::optional<int> RunSteps::finish(RunMonitor& monitor) {
  std::string verdict;
  if (r_.verify) {
    Stopwatch clock;
    CheckOutcome outcome;
    const std::string error = context_.runAgreed(
        [&] { outcome = results_->verify(input_, params_, context_.checkSum()); },
        "not enough memory to check the itemsets");
    times_.verification = context_.slowest(clock.lap());
    if (!error.empty()) return stop(error, console::kExitFailure);
    verdict = outcome.text;
    if (!outcome.error.empty()) return stop(outcome.error, console::kExitFailure);
    if (!outcome.pass) {
      // A wrong result is not written: an older output stays.
      results_->discard();
      if (context_.speaks()) err_ << verdict << describeTimes() << std::flush;
      return console::kExitFailure;
    }
  }
  Stopwatch clock;
  std::string error;
  if (context_.speaks()) {
    monitor.watch(results_->writingReceiver(), "writing");
    const bool committed = results_->commit(error);
    monitor.watch(nullptr, "");
    // Once committed the output is in place: a signal after the gate
    // changes nothing, and the run goes on to report its success.
    if (!committed && (stoppedAtCommit_ || RunMonitor::interrupted() != 0)) {
      error = kStoppedBySignal;
    }
  }
  times_.write = context_.slowest(clock.lap());
  if (auto stopped = stopAgreed(context_.agree(error))) return stopped;
  const std::string epilogue = context_.epilogue(times_);
  // The verdict comes last, after the itemsets it vouches for are written.
  if (context_.speaks()) {
    err_ << verdict;
    if (r_.verify || r_.times) err_ << describeTimes();
    err_ << epilogue << std::flush;
  }
  return std::nullopt;
}

std::string RunSteps::describeTimes() const {
  std::string text = "times: load " + seconds(times_.load) + ", layout " + seconds(times_.layout) +
                     " (" + std::string(design_->name);
  if (r_.design == nullptr) text += ", chosen by auto";
  char megabytes[32];
  std::snprintf(megabytes, sizeof megabytes, ", %.1f MB)",
                static_cast<double>(times_.layoutBytes) / 1e6);
  text += megabytes;
  text += ", mining " + seconds(times_.mining) + " on " + std::to_string(params_.threads) +
          (params_.threads == 1 ? " thread" : " threads");
  if (times_.verification >= 0) text += ", verification " + seconds(times_.verification);
  text += ", write " + seconds(times_.write) + "\n";
  if (miner_ != nullptr) {
    const std::string choices = miner_->choices();
    if (!choices.empty()) text += "design: " + choices + "\n";
  }
  return text;
}

}  // namespace apriori::pipeline
