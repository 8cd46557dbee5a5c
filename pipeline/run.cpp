#include "pipeline/run.h"

#include <unistd.h>

#include <climits>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "data/output_file.h"
#include "data/output_path.h"
#include "mining/designs/design.h"
#include "mining/thread_limit.h"
#include "mining/thread_start.h"
#include "pipeline/check_monitor.h"
#include "pipeline/explosion.h"
#include "pipeline/monitor.h"
#include "pipeline/results_out.h"
#include "pipeline/stopwatch.h"

MiningRun prepareAndMine(const Design& design, const TransactionList& data,
                         const MineParams& params, ItemsetReceiver& out) {
  MiningRun run;
  Stopwatch clock;
  const std::unique_ptr<Miner> miner = design.prepare(data, params.threads);
  run.layoutSeconds = clock.lap();
  run.layoutBytes = miner->bytes();
  miner->mine(params, out);
  run.miningSeconds = clock.lap();
  run.choices = miner->choices();
  return run;
}

namespace {

constexpr const char* kStoppedBySignal = "stopped by a signal; nothing was written";

// One run in one process. Each step returns the status to stop with, or
// nothing to go on; members hold what the later steps need.
class Run {
 public:
  Run(const RunRequest& request, RunContext& context, std::ostream& err)
      : r_(request), context_(context), err_(err) {}

  int execute() {
    Stopwatch clock;
    if (auto stop = startThreads()) return *stop;
    if (auto stop = refuseInputAsOutput()) return *stop;
    if (auto stop = load()) return *stop;
    times_.load = context_.slowest(clock.lap());
    if (auto stop = resolve()) return *stop;
    if (r_.check) return checkFile();
    if (auto stop = choose()) return *stop;
    if (auto stop = openOutput()) return *stop;
    context_.outputOpened(context_.speaks() ? results_.get() : nullptr);
    // Results written to a terminal show the progress themselves, and a
    // line repainted among them would be drawn into them.
    RunMonitor monitor(
        context_.program(),
        context_.speaks() && ProgressDisplay::isTerminal(STDERR_FILENO) && !results_->toTerminal(),
        [this] { return results_->progress(); });
    if (auto stop = prepare()) return *stop;
    if (auto stop = mine(monitor)) return *stop;
    if (auto stop = finish(monitor)) return *stop;
    return kExitOk;
  }

 private:
  int stop(const std::string& message, int status) {
    if (context_.speaks()) err_ << context_.program() << ": " << message << '\n' << std::flush;
    return status;
  }
  // Under an address-space limit the threads' own reservations are part of
  // what ran out: the message says how much, so that --threads is the remedy.
  std::string outOfMemory(const std::string& message) const {
    const std::string note = threadMemoryNote(params_.threads);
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
  std::optional<int> startThreads() {
    std::string error = ::startThreads(r_.threads);
    if (!error.empty()) error = "--threads " + std::to_string(r_.threads) + ": " + error;
    return agreed(error, kExitFailure);
  }

  // -o replaces its file by renaming a new one over it: naming the input
  // there would silently put the itemsets in place of the transactions.
  std::optional<int> refuseInputAsOutput() {
    std::string error;
    if (!r_.check && isSameRegularFile(r_.output, r_.input)) {
      error = "cannot write " + r_.output + ": it is the input, " + inputName(r_.input) +
              ", itself (the same file, through a link or not), which the result would replace; "
              "write the result to another file";
    }
    return agreed(error, kExitBadArguments);
  }

  std::optional<int> load() {
    input_ = context_.load(r_);
    return agreed(input_.error, kExitFailure);
  }

  std::optional<int> resolve() {
    std::string error;
    const auto minSupport = resolveSupport(r_.support, context_.totalTransactions(input_.list),
                                           inputName(r_.input), error);
    if (!minSupport) return stop(error, kExitBadSupport);
    params_.minSupport = *minSupport;
    params_.threads = r_.threads;
    params_.sum = context_.countSum();
    params_.minSize = r_.minSize;
    params_.maxSize = r_.maxSize;
    params_.target = r_.target;
    // The items the rules are restricted to, named as the transactions name them.
    if (r_.rules) {
      rules_ = *r_.rules;
      if (const std::string unknown = resolveRestrictions(*rules_, input_.labels);
          !unknown.empty()) {
        return stop(unknown, kExitBadArguments);
      }
    }
    return std::nullopt;
  }

  int checkFile() {
    CheckOutcome outcome;
    if (const std::string refused = rulesRefusal(); !refused.empty()) {
      return stop(refused, kExitBadArguments);
    }
    CheckMonitor monitor(context_.program(),
                         context_.speaks() && ProgressDisplay::isTerminal(STDERR_FILENO),
                         inputName(*r_.check));
    if (r_.rules) {
      const std::string error = context_.runAgreed(
          [&] {
            outcome = checkRuleFile(*r_.check, {r_.outputFormat, r_.csvNames}, input_, params_,
                                    *rules_, context_.checkSum(), &monitor.progress());
          },
          "not enough memory to check the rules");
      monitor.hide();
      if (!error.empty()) return stop(error, kExitFailure);
    } else {
      outcome = checkItemsetFile(*r_.check, {r_.outputFormat, r_.csvNames}, input_, params_,
                                 context_.checkSum(), &monitor.progress());
    }
    monitor.hide();
    if (context_.speaks()) err_ << outcome.text << std::flush;
    if (!outcome.error.empty()) return stop(outcome.error, kExitFailure);
    return outcome.pass ? kExitOk : kExitFailure;
  }

  // Rules are drawn from every frequent itemset, mined or checked.
  std::string rulesRefusal() const {
    if (!r_.rules || (params_.target == Target::all && params_.minSize <= 1)) return {};
    return "--rules needs every frequent itemset (the subsets of each give its rules): leave out "
           "--target and --min-size";
  }

  std::optional<int> choose() {
    design_ = r_.design != nullptr ? r_.design : &autoDesign(input_.list, params_);
    if (const std::string refused = rulesRefusal(); !refused.empty()) {
      return stop(refused, kExitBadArguments);
    }
    if (params_.target != Target::all && !design_->targets) {
      return stop("design " + std::string(design_->name) +
                      " mines all frequent itemsets only; --target closed and maximal need one "
                      "of the designs that mine them directly (see --help)",
                  kExitFailure);
    }
    if (context_.speaks()) {
      const RunShape shape = runShape();
      const int items = explodingItems(shape);
      if (items != INT_MAX) {
        const OutputBound bound =
            outputLowerBound(input_.list, params_.minSupport, 1'000'000, items);
        const std::string warning =
            explosionWarning(bound, shape, input_.labels, params_.minSupport);
        if (!warning.empty()) err_ << context_.program() << ": " << warning << '\n' << std::flush;
      }
    }
    return std::nullopt;
  }

  // What the explosion estimate needs to know of the run.
  RunShape runShape() const {
    RunShape shape;
    shape.target = params_.target;
    shape.maxSize = params_.maxSize;
    shape.design = design_->name;
    shape.judgesAmongAll = !design_->foldsPerfectExtensions;
    if (r_.rules) {
      shape.rules = true;
      shape.singleConsequent = r_.rules->singleConsequent;
      shape.liftAboveOne =
          r_.rules->minLift && r_.rules->minLift->numerator > r_.rules->minLift->denominator;
      shape.ruleCap = r_.rules->maxRules.has_value();
    }
    return shape;
  }

  // Before mining, so that an unwritable destination fails at once.
  std::optional<int> openOutput() {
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
      if (StopOnSignal::settle() == 0) return std::string();
      stoppedAtCommit_ = true;
      return std::string(kStoppedBySignal);
    };
    results_ = std::make_unique<ResultsOut>(options, input_.labels);
    if (context_.speaks() && !results_->open(r_.output, error) && error.empty()) {
      error = "cannot write " + r_.output;
    }
    return agreed(error, kExitFailure);
  }

  std::optional<int> prepare() {
    Stopwatch clock;
    const std::string error = context_.runAgreed(
        [&] { miner_ = context_.prepare(*design_, input_.list, params_.threads); },
        outOfMemory(inputName(r_.input) + ": not enough memory for the " +
                    std::string(design_->name) + " layout of these transactions"));
    times_.layout = context_.slowest(clock.lap());
    if (!error.empty()) return stop(error, kExitFailure);
    times_.layoutBytes = miner_->bytes();
    // Only the checker needs the transactions again: give their memory back.
    if (!r_.verify) input_.list = TransactionList();
    return std::nullopt;
  }

  // A failure agreed on by every process: the status says whether a signal stopped it.
  std::optional<int> stopAgreed(const std::string& error) {
    if (error.empty()) return std::nullopt;
    return stop(error, error == kStoppedBySignal ? kExitInterrupted : kExitFailure);
  }

  std::optional<int> mine(RunMonitor& monitor) {
    Stopwatch clock;
    ItemsetReceiver& out = results_->receiver();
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

  std::optional<int> finish(RunMonitor& monitor) {
    std::string verdict;
    if (r_.verify) {
      Stopwatch clock;
      CheckOutcome outcome;
      const std::string error = context_.runAgreed(
          [&] { outcome = results_->verify(input_, params_, context_.checkSum()); },
          "not enough memory to check the itemsets");
      times_.verification = context_.slowest(clock.lap());
      if (!error.empty()) return stop(error, kExitFailure);
      verdict = outcome.text;
      if (!outcome.error.empty()) return stop(outcome.error, kExitFailure);
      if (!outcome.pass) {
        // A wrong result is not written: an older output stays.
        results_->discard();
        if (context_.speaks()) err_ << verdict << describeTimes() << std::flush;
        return kExitFailure;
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

  std::string describeTimes() const;

  const RunRequest& r_;
  RunContext& context_;
  std::ostream& err_;
  LoadedInput input_;
  MineParams params_;
  std::optional<RuleOptions> rules_;  // the request's, its item restrictions resolved
  const Design* design_ = nullptr;
  std::unique_ptr<ResultsOut> results_;
  std::unique_ptr<Miner> miner_;
  RunTimes times_;
  bool stoppedAtCommit_ = false;  // a signal came before the output was put in place
};

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

std::string Run::describeTimes() const {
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

}  // namespace

int runMining(const RunRequest& request, RunContext& context, std::ostream& err) {
  return Run(request, context, err).execute();
}
