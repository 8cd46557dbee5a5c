#include "distributed/mpi_miner.h"

#include <mpi.h>

#include <memory>
#include <optional>
#include <ostream>

#include "data/output_file.h"
#include "distributed/item_union.h"
#include "distributed/rank_output.h"
#include "distributed/run_timings.h"
#include "distributed/share_agreement.h"
#include "mining/check/verify.h"
#include "mining/collect.h"
#include "mining/thread_limit.h"
#include "results/itemset_file.h"

namespace distributed {
namespace {

// Said under a FAIL found on renumbered items.
constexpr const char* kRenumberedNote =
    "  (checked with the items renumbered: the items of the file from 0 in ascending order)\n";

// One run on one process. Members hold what later steps need; each step
// returns the exit status to stop with, or nothing to go on.
class Run {
 public:
  Run(const MpiRunOptions& options, const Communicator& comm, std::ostream& err,
      const RunContext& context)
      : options_(options), comm_(comm), context_(context), err_(err) {}

  int execute() {
    const double start = MPI_Wtime();
    timings_.processes = comm_.size();
    timings_.threads = options_.threads;
    if (auto stop = checkDestination()) return *stop;
    if (auto stop = checkThreads()) return *stop;
    if (auto stop = load()) return *stop;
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

  // Rank 0's standard output decides; before any work, so that a refused
  // destination costs nothing.
  std::optional<int> checkDestination() {
    std::string error;
    if (comm_.rank() == 0) error = refuseForwardedOutput(options_.output, context_.forwardedOutput);
    error = comm_.agreeOnError(error);
    if (error.empty()) return std::nullopt;
    return stop(error, kExitFailure);
  }

  // The cap depends on each node's limits, so the processes agree on it.
  std::optional<int> checkThreads() {
    const std::string error = comm_.agreeOnError(checkThreadCount(options_.threads));
    if (error.empty()) return std::nullopt;
    return stop("--threads " + std::to_string(options_.threads) + ": " + error, kExitFailure);
  }

  // The share, then one numbering of the items for every process.
  std::optional<int> load() {
    AgreedShare share = loadAgreedShare(comm_, options_.file, context_.afterSizeAgreement);
    if (!share.error.empty()) return stop(share.error, kExitFailure);
    data_ = std::move(share.list);
    transactions_ = share.transactions;
    ItemUnion items = agreeOnItems(comm_, data_);
    if (!items.error.empty()) return stop(options_.file + ": " + items.error, kExitFailure);
    renumbered_ = !isIdentity(items.items);
    const std::string error = comm_.runAgreed([&] {
      renumberItems(data_, items.items);
      if (comm_.rank() == 0) labels_ = unionLabels(items.items);
    });
    if (!error.empty()) return stop(options_.file + ": " + error, kExitFailure);
    return std::nullopt;
  }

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
    if (comm_.rank() == 0 && !output_.open(options_.output, error) && error.empty()) {
      error = "cannot write " + options_.output;
    }
    error = comm_.agreeOnError(error);
    if (error.empty()) return std::nullopt;
    return stop(error, kExitFailure);
  }

  std::optional<int> buildLayout() {
    const double start = MPI_Wtime();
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
    const CountSum sum = mpiCountSum(comm_, nullptr, MPI_Wtime());
    CheckReport report;
    const std::string error = comm_.runAgreed([&] {
      const std::vector<ReportedItemset> reported = toReported(result_);
      report = checkItemsets(data_, minSupport_, reported, &sum);
    });
    if (!error.empty()) return stop("verifying " + options_.file + ": " + error, kExitFailure);
    verdict = formatCheckReport(report);
    if (report.pass) return std::nullopt;
    output_.discard();
    if (comm_.rank() == 0) {
      err_ << verdict;
      if (renumbered_) err_ << kRenumberedNote;
      err_ << std::flush;
    }
    return kExitFailure;
  }

  // Rank 0 writes; every process leaves with its status.
  int write() {
    const std::string error = writeFromRankZero(comm_, result_, labels_, output_);
    if (error.empty()) return 0;
    return stop(error, kExitFailure);
  }

  const MpiRunOptions& options_;
  const Communicator& comm_;
  const RunContext& context_;
  std::ostream& err_;
  TransactionList data_;
  bool renumbered_ = false;
  ItemLabels labels_;  // rank 0: the items' own numbers
  std::int64_t transactions_ = 0;
  std::int64_t minSupport_ = 1;
  OutputFile output_;
  std::unique_ptr<Miner> layout_;
  FrequentItemsets result_;
  std::vector<LevelTiming> sums_;
  RunTimings timings_;
};

}  // namespace

int runMpiMiner(const MpiRunOptions& options, const Communicator& comm, std::ostream& err,
                const RunContext& context) {
  return Run(options, comm, err, context).execute();
}

}  // namespace distributed
