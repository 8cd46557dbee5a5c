// The steps of one run of the tools in one process (pipeline/run.h): up to
// the design chosen (pipeline/run.cpp), then the output opened, the design
// prepared and run, the results checked and written (pipeline/run_mining.cpp).
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "console/exit_status.h"
#include "mining/miner.h"
#include "mining/rules/rule_generator.h"
#include "mining/thread_limit.h"
#include "pipeline/explosion.h"
#include "pipeline/input.h"
#include "pipeline/monitor.h"
#include "pipeline/results_out.h"
#include "pipeline/run_context.h"
#include "pipeline/run_request.h"
#include "pipeline/run_times.h"

namespace apriori::pipeline {

// One run in one process. Each step returns the status to stop with, or
// nothing to go on; members hold what the later steps need.
class RunSteps {
 public:
  RunSteps(const RunRequest& request, RunContext& context, std::ostream& err)
      : r_(request), context_(context), err_(err) {}

  int execute();

 private:
  static constexpr const char* kStoppedBySignal = "stopped by a signal; nothing was written";

  int stop(const std::string& message, int status) {
    if (context_.speaks()) err_ << context_.program() << ": " << message << '\n' << std::flush;
    return status;
  }
  // Under an address-space limit the threads' own reservations are part of
  // what ran out: the message says how much, so that --threads is the remedy.
  std::string outOfMemory(const std::string& message) const {
    const std::string note = mining::threadMemoryNote(params_.threads);
    return note.empty() ? message : message + " " + note;
  }
  std::optional<int> agreed(const std::string& error, int status) {
    const std::string verdict = context_.agree(error);
    if (verdict.empty()) return std::nullopt;
    return stop(verdict, status);
  }

  // Under an address-space limit the threads are made before anything is
  // loaded (mining/thread_start.h): a limit without room for them says so
  // here, and not through the OpenMP runtime once the input took the room.
  std::optional<int> startThreads();

  // -o replaces its file by renaming a new one over it: naming the input
  // there would silently put the itemsets in place of the transactions.
  std::optional<int> refuseInputAsOutput();

  std::optional<int> load();

  std::optional<int> resolve();

  int checkFile();

  // Rules are drawn from every frequent itemset, mined or checked.
  std::string rulesRefusal() const;

  std::optional<int> choose();

  // What the explosion estimate needs to know of the run.
  RunShape runShape() const;

  // Before mining, so that an unwritable destination fails at once.
  std::optional<int> openOutput();

  std::optional<int> prepare();

  // A failure agreed on by every process: the status says whether a signal stopped it.
  std::optional<int> stopAgreed(const std::string& error) {
    if (error.empty()) return std::nullopt;
    return stop(error,
                error == kStoppedBySignal ? console::kExitInterrupted : console::kExitFailure);
  }

  std::optional<int> mine(RunMonitor& monitor);

  std::optional<int> finish(RunMonitor& monitor);

  std::string describeTimes() const;

  const RunRequest& r_;
  RunContext& context_;
  std::ostream& err_;
  LoadedInput input_;
  mining::MineParams params_;
  std::optional<mining::RuleOptions> rules_;  // the request's, its item restrictions resolved
  const mining::Design* design_ = nullptr;
  std::unique_ptr<ResultsOut> results_;
  std::unique_ptr<mining::Miner> miner_;
  RunTimes times_;
  bool stoppedAtCommit_ = false;  // a signal came before the output was put in place
};

}  // namespace apriori::pipeline
