/*
 * Takes a run from its request to an exit status. Threads are started and the input loaded, then
 * the support and any rule restrictions are resolved; after that either an existing result file is
 * checked or a design is chosen, the output opened and the mining done. A step returns a status to
 * stop with or nothing to go on, and leaves its results in members that later steps read, so the
 * order in execute is fixed. prepareAndMine stands apart and times one design without these steps.
 */
#include "pipeline/run.h"

#include <unistd.h>

#include <climits>
#include <optional>
#include <ostream>

#include "data/output_path.h"
#include "mining/designs/design.h"
#include "mining/thread_start.h"
#include "pipeline/check_monitor.h"
#include "pipeline/run_steps.h"
#include "pipeline/stopwatch.h"

namespace apriori::pipeline {

// The first lap ends when the layout is built, so the mining time starts there and also takes in
// the call to bytes(). Exceptions from prepare or mine go straight to the caller.
MiningRun prepareAndMine(const mining::Design& design, const data::TransactionList& data,
                         const mining::MineParams& params, mining::ItemsetReceiver& out) {
  MiningRun run;
  Stopwatch clock;
  const std::unique_ptr<mining::Miner> miner = design.prepare(data, params.threads);
  run.layoutSeconds = clock.lap();
  run.layoutBytes = miner->bytes();
  miner->mine(params, out);
  run.miningSeconds = clock.lap();
  run.choices = miner->choices();
  return run;
}

int RunSteps::execute() {
  Stopwatch clock;
  if (auto stop = startThreads()) return *stop;
  if (auto stop = refuseInputAsOutput()) return *stop;
  if (auto stop = load()) return *stop;
  // This lap began before the threads were started, so their start and the output test count as
  // loading.
  times_.load = context_.slowest(clock.lap());
  if (auto stop = resolve()) return *stop;
  // A check needs just the input, params_ and rules_, so it ends the run here with design_ and
  // results_ still null.
  if (r_.check) return checkFile();
  if (auto stop = choose()) return *stop;
  if (auto stop = openOutput()) return *stop;
  context_.outputOpened(context_.speaks() ? results_.get() : nullptr);
  // Results written to a terminal show the progress themselves, and a
  // line repainted among them would be drawn into them.
  RunMonitor monitor(context_.program(),
                     context_.speaks() && console::ProgressDisplay::isTerminal(STDERR_FILENO) &&
                         !results_->toTerminal(),
                     [this] { return results_->progress(); });
  if (auto stop = prepare()) return *stop;
  if (auto stop = mine(monitor)) return *stop;
  if (auto stop = finish(monitor)) return *stop;
  return console::kExitOk;
}

std::optional<int> RunSteps::startThreads() {
  std::string error = mining::startThreads(r_.threads);
  if (!error.empty()) error = "--threads " + std::to_string(r_.threads) + ": " + error;
  // Asked even when the error here is empty: another process may have failed, and this one must
  // then stop as well.
  return agreed(error, console::kExitFailure);
}

std::optional<int> RunSteps::refuseInputAsOutput() {
  std::string error;
  if (!r_.check && data::isSameRegularFile(r_.output, r_.input)) {
    error = "cannot write " + r_.output + ": it is the input, " + inputName(r_.input) +
            ", itself (the same file, through a link or not), which the result would replace; "
            "write the result to another file";
  }
  return agreed(error, console::kExitBadArguments);
}

std::optional<int> RunSteps::load() {
  input_ = context_.load(r_);
  return agreed(input_.error, console::kExitFailure);
}

std::optional<int> RunSteps::resolve() {
  std::string error;
  // The support is resolved against the total over the processes, not this one's share, so that
  // each mines with the same minSupport.
  const auto minSupport = mining::resolveSupport(
      r_.support, context_.totalTransactions(input_.list), inputName(r_.input), error);
  if (!minSupport) return stop(error, console::kExitBadSupport);
  params_.minSupport = *minSupport;
  params_.threads = r_.threads;
  params_.sum = context_.countSum();
  params_.minSize = r_.minSize;
  params_.maxSize = r_.maxSize;
  params_.target = r_.target;
  // The items the rules are restricted to, named as the transactions name them.
  if (r_.rules) {
    // Resolving writes into the rules and the request is const, so a copy is resolved; checkFile
    // and openOutput then read the copy.
    rules_ = *r_.rules;
    if (const std::string unknown = mining::resolveRestrictions(*rules_, input_.labels);
        !unknown.empty()) {
      return stop(unknown, console::kExitBadArguments);
    }
  }
  return std::nullopt;
}

int RunSteps::checkFile() {
  CheckOutcome outcome;
  if (const std::string refused = rulesRefusal(); !refused.empty()) {
    return stop(refused, console::kExitBadArguments);
  }
  CheckMonitor monitor(context_.program(),
                       context_.speaks() && console::ProgressDisplay::isTerminal(STDERR_FILENO),
                       inputName(*r_.check));
  if (r_.rules) {
    const std::string error = context_.runAgreed(
        [&] {
          outcome = checkRuleFile(*r_.check, {r_.outputFormat, r_.csvNames}, input_, params_,
                                  *rules_, context_.checkSum(), &monitor.progress());
        },
        "not enough memory to check the rules");
    monitor.hide();
    if (!error.empty()) return stop(error, console::kExitFailure);
  } else {
    outcome = checkItemsetFile(*r_.check, {r_.outputFormat, r_.csvNames}, input_, params_,
                               context_.checkSum(), &monitor.progress());
  }
  monitor.hide();
  if (context_.speaks()) err_ << outcome.text << std::flush;
  // With an error there is no report, so the error is printed instead; a FAIL has shown its report
  // above and ends with the same status.
  if (!outcome.error.empty()) return stop(outcome.error, console::kExitFailure);
  return outcome.pass ? console::kExitOk : console::kExitFailure;
}

std::string RunSteps::rulesRefusal() const {
  // A rule's confidence divides two supports: with {a, b} at 40 and {a} at 50, a gives b at 40/50
  // = 0.8, and a minimum size of 2 would lose {a} and its 50. A maximum size passes, since the
  // subsets of a kept itemset are no larger than it.
  if (!r_.rules || (params_.target == mining::Target::all && params_.minSize <= 1)) return {};
  return "--rules needs every frequent itemset (the subsets of each give its rules): leave out "
         "--target and --min-size";
}

std::optional<int> RunSteps::choose() {
  design_ = r_.design != nullptr ? r_.design : &mining::autoDesign(input_.list, params_);
  if (const std::string refused = rulesRefusal(); !refused.empty()) {
    return stop(refused, console::kExitBadArguments);
  }
  if (params_.target != mining::Target::all && !design_->targets) {
    return stop("design " + std::string(design_->name) +
                    " mines all frequent itemsets only; --target closed and maximal need one "
                    "of the designs that mine them directly (see --help)",
                console::kExitFailure);
  }
  if (context_.speaks()) {
    // The estimate can warn but not refuse: the run goes on whatever it finds.
    const RunShape shape = runShape();
    const int items = explodingItems(shape);
    if (items != INT_MAX) {
      const OutputBound bound = outputLowerBound(input_.list, params_.minSupport, 1'000'000, items);
      const std::string warning = explosionWarning(bound, shape, input_.labels, params_.minSupport);
      if (!warning.empty()) err_ << context_.program() << ": " << warning << '\n' << std::flush;
    }
  }
  return std::nullopt;
}

RunShape RunSteps::runShape() const {
  RunShape shape;
  shape.target = params_.target;
  shape.maxSize = params_.maxSize;
  shape.design = design_->name;
  shape.judgesAmongAll = !design_->foldsPerfectExtensions;
  if (r_.rules) {
    shape.rules = true;
    shape.singleConsequent = r_.rules->singleConsequent;
    // Tests for a lift above one without dividing: 3/2 passes, 1/1 does not, and no minLift at all
    // gives false.
    shape.liftAboveOne =
        r_.rules->minLift && r_.rules->minLift->numerator > r_.rules->minLift->denominator;
    shape.ruleCap = r_.rules->maxRules.has_value();
  }
  return shape;
}

int runMining(const RunRequest& request, RunContext& context, std::ostream& err) {
  return RunSteps(request, context, err).execute();
}

}  // namespace apriori::pipeline
