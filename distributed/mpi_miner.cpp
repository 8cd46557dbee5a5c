/*
 * Takes one process through a whole mining run, in step with the others. execute() calls the steps
 * in a fixed order, and each step leaves in the members what later ones need: load() fills data_
 * and transactions_, resolve() derives minSupport_, buildLayout() makes layout_, and mine() fills
 * result_ for verify() and write(). A step whose outcome can differ between processes ends in an
 * agreement over the communicator. All processes therefore take the same branch, and none waits in
 * a collective that another has skipped.
 */
#include "distributed/mpi_miner.h"

#include <mpi.h>

#include <climits>
#include <memory>
#include <optional>
#include <ostream>

#include "data/output_file.h"
#include "distributed/run_timings.h"
#include "distributed/share_reader.h"
#include "mining/check/verify.h"
#include "mining/collect.h"
#include "mining/thread_limit.h"
#include "results/itemset_file.h"

namespace distributed {
namespace {

// One run on one process. Members hold what later steps need; each step
// returns the exit status to stop with, or nothing to go on.
class Run {
 public:
  // Keeps references only, so the options, the communicator and the stream must outlive the Run.
  Run(const MpiRunOptions& options, const Communicator& comm, std::ostream& err)
      : options_(options), comm_(comm), err_(err) {}

  int execute() {
    const double start = MPI_Wtime();
    timings_.processes = comm_.size();
    timings_.threads = options_.threads;
    if (auto stop = checkThreads()) return *stop;
    if (auto stop = load()) return *stop;
    // The maximum is itself a collective, so it stands after load(), where either every process
    // arrives or none does. The interval includes checkThreads().
    timings_.load = comm_.maxOverRanks(MPI_Wtime() - start);
    if (auto stop = resolve()) return *stop;
    if (auto stop = openOutput()) return *stop;
    if (auto stop = buildLayout()) return *stop;
    if (auto stop = mine()) return *stop;
    if (options_.timings) {
      timings_.transactions = transactions_;
      const RunTimings levels = combineTimings(comm_, sums_, result_);
      timings_.levels = levels.levels;
    }
    std::string verdict;
    if (options_.verify) {
      if (auto stop = verify(verdict)) return *stop;
    }
    const int status = write();
    // The timings and the verdict wait for a successful write, so a run that fails to write prints
    // its error alone.
    if (status == 0 && comm_.rank() == 0) {
      if (options_.timings) printTimings(err_, timings_);
      err_ << verdict << std::flush;
    }
    return status;
  }

 private:
  // The message (rank 0 only) and the status every process stops with.
  int stop(const std::string& message, int status) {
    if (comm_.rank() == 0) err_ << "apriori-mpi: " << message << '\n' << std::flush;
    return status;
  }

  // The cap depends on each node's limits, so the processes agree on it.
  std::optional<int> checkThreads() {
    const std::string error = comm_.agreeOnError(checkThreadCount(options_.threads));
    if (error.empty()) return std::nullopt;
    return stop("--threads " + std::to_string(options_.threads) + ": " + error, kExitFailure);
  }

  std::optional<int> load() {
    ShareFile file;
    std::string error;
    const bool opened = file.open(options_.file, error);
    // A process that could not open the file still takes part, because the others wait for it
    // here. A firstFailure equal to the number of processes means that none failed: with 4
    // processes, 0 to 3 name a rank and 4 means success.
    const FileAgreement agreed = agreeOnFile(comm_, opened, file.size());
    if (agreed.firstFailure < comm_.size()) {
      // Only the failing rank has the text and only rank 0 prints, so the text has to travel, and
      // every process must join the broadcast.
      return stop(comm_.broadcast(error, agreed.firstFailure), kExitFailure);
    }
    if (agreed.smallest != agreed.largest) {
      return stop(options_.file + ": the processes see different sizes (" +
                      std::to_string(agreed.smallest) + " and " + std::to_string(agreed.largest) +
                      " bytes); every node needs the same file: a shared file system or identical "
                      "copies, unchanged during the run",
                  kExitFailure);
    }
    ShareLoad share;
    // An exception must not leave this function before combineShares(), where the other processes
    // wait. It becomes a share without a list, which counts as a failure there.
    try {
      share = file.read(comm_.rank(), comm_.size());
    } catch (const std::exception& failure) {
      share.error = options_.file + ": " + failure.what();
    }
    const bool ok = share.list.has_value();
    const ShareTotals totals = combineShares(comm_, ok, ok ? share.list->numTransactions() : 0,
                                             ok ? share.list->numItems : 0);
    if (totals.firstFailure < comm_.size()) {
      // Line numbers of the first failing share count the lines of the
      // shares before it, all of which were read.
      const std::int64_t before = comm_.sumOfLowerRanks(ok ? share.list->numTransactions() : 0);
      const std::string mine =
          ok ? std::string() : renumberLine(share.error, options_.file, before);
      return stop(comm_.broadcast(mine, totals.firstFailure), kExitFailure);
    }
    // The limit applies to the sum, which is why it is held in 64 bits: two shares of 1.5 billion
    // transactions each fit an int, but their total does not.
    if (totals.transactions > INT_MAX) {
      return stop(options_.file + ": more than " + std::to_string(INT_MAX) + " transactions",
                  kExitFailure);
    }
    data_ = std::move(*share.list);
    // Every process mines with the same items, whatever its share holds.
    data_.numItems = static_cast<int>(totals.numItems);
    transactions_ = totals.transactions;
    return std::nullopt;
  }

  // Needs no agreement: every process works from the same total and the same options, so all
  // succeed or fail alike. The total is the whole file's, since a percentage of one share would
  // give each process its own threshold.
  std::optional<int> resolve() {
    std::string error;
    const auto minSupport = resolveSupport(options_.support, transactions_, options_.file, error);
    if (!minSupport) return stop(error, kExitBadSupport);
    minSupport_ = *minSupport;
    return std::nullopt;
  }

  // Before mining, so that an unwritable destination fails at once.
  std::optional<int> openOutput() {
    std::string error;
    // An empty string means success in the agreement that follows, so a failed open without a
    // message is given one here.
    if (comm_.rank() == 0 && !output_.open(options_.output, error) && error.empty()) {
      error = "cannot write " + options_.output;
    }
    error = comm_.agreeOnError(error);
    if (error.empty()) return std::nullopt;
    return stop(error, kExitFailure);
  }

  std::optional<int> buildLayout() {
    const double start = MPI_Wtime();
    // An exception thrown inside the callable comes back as the agreed message, in every process.
    // Running out of memory is reworded first, so that the message names the design.
    const std::string error = comm_.runAgreed([&] {
      try {
        layout_ = options_.design->prepare(data_, options_.threads);
      } catch (const std::bad_alloc&) {
        throw std::runtime_error("the " + std::string(options_.design->name) +
                                 " layout of the share does not fit in memory");
      }
    });
    timings_.layout = comm_.maxOverRanks(MPI_Wtime() - start);
    if (error.empty()) return std::nullopt;
    return stop(options_.file + ": " + error, kExitFailure);
  }

  std::optional<int> mine() {
    const double start = MPI_Wtime();
    const CountSum sum = mpiCountSum(comm_, options_.timings ? &sums_ : nullptr, start);
    const std::string error = comm_.runAgreed([&] {
      MineParams params;
      params.minSupport = minSupport_;
      params.threads = options_.threads;
      // Counts of one share cannot decide whether an itemset is frequent. The miner sums them
      // through this, so that minSupport_ is compared with totals of the whole file.
      params.sum = &sum;
      CollectingReceiver receiver;
      layout_->mine(params, receiver);
      result_ = receiver.result();
    });
    timings_.mining = comm_.maxOverRanks(MPI_Wtime() - start);
    if (error.empty()) return std::nullopt;
    return stop("mining " + options_.file + ": " + error, kExitFailure);
  }

  // Every process recounts on its share; the checker sums through the same CountSum.
  std::optional<int> verify(std::string& verdict) {
    // No place for timings is passed, so the recount does not add to the levels that mining
    // recorded in sums_.
    const CountSum sum = mpiCountSum(comm_, nullptr, MPI_Wtime());
    CheckReport report;
    const std::string error = comm_.runAgreed([&] {
      ReportedItemsets reported = reportedOf(result_, data_.numItems);
      CheckOptions check;
      check.sum = &sum;
      report = checkItemsets(data_, minSupport_, reported, check);
    });
    if (!error.empty()) return stop("verifying " + options_.file + ": " + error, kExitFailure);
    verdict = formatCheckReport(report);
    if (report.pass) return std::nullopt;
    // The output is given up before anything is written to it. The verdict is printed here because
    // execute() returns at once and does not reach its own print.
    output_.discard();
    if (comm_.rank() == 0) err_ << verdict << std::flush;
    return kExitFailure;
  }

  // Rank 0 writes; every process leaves with its status.
  int write() {
    std::string error;
    if (comm_.rank() == 0) {
      const bool written =
          writeItemsets(result_, [&](std::string_view chunk) { return output_.write(chunk); });
      // The commit runs even after a failed write, and its message, when it has one, takes
      // precedence over the general text.
      if (!output_.commit(error) && error.empty()) error = "cannot write the itemsets";
      if (!written && error.empty()) error = "cannot write the itemsets";
    }
    error = comm_.broadcast(error, 0);
    if (error.empty()) return 0;
    return stop(error, kExitFailure);
  }

  const MpiRunOptions& options_;
  const Communicator& comm_;
  std::ostream& err_;
  TransactionList data_;
  // Transactions of the whole file, whereas data_ holds this process's share.
  std::int64_t transactions_ = 0;
  std::int64_t minSupport_ = 1;
  OutputFile output_;
  std::unique_ptr<Miner> layout_;
  FrequentItemsets result_;
  // Filled during mining only when timings were asked for.
  std::vector<LevelTiming> sums_;
  RunTimings timings_;
};

}  // namespace

int runMpiMiner(const MpiRunOptions& options, const Communicator& comm, std::ostream& err) {
  return Run(options, comm, err).execute();
}

}  // namespace distributed
