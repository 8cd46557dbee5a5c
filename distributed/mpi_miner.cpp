#include "distributed/mpi_miner.h"

#include <new>
#include <ostream>

#include "distributed/item_union.h"
#include "distributed/rank_output.h"
#include "distributed/run_timings.h"
#include "distributed/share_agreement.h"
#include "mining/thread_limit.h"
#include "pipeline/run.h"

namespace distributed {
namespace {

// What a run over MPI processes does differently from one in a single process.
class MpiContext : public RunContext {
 public:
  MpiContext(const Communicator& comm, const MpiHooks& hooks, bool timings)
      : comm_(comm), hooks_(hooks), timings_(timings), checkSum_(mpiCountSum(comm, nullptr)) {}

  LoadedInput load(const RunRequest& request) override {
    LoadedInput input;
    // Rank 0's standard output decides, before any work.
    input.error = comm_.rank() == 0 ? refuseForwardedOutput(request.output, hooks_.forwardedOutput)
                                    : std::string();
    if (!(input.error = comm_.agreeOnError(input.error)).empty()) return input;
    // The cap depends on each node's limits, so the processes agree on it.
    input.error = comm_.agreeOnError(checkThreadCount(request.threads));
    if (!input.error.empty()) {
      input.error = "--threads " + std::to_string(request.threads) + ": " + input.error;
      return input;
    }
    AgreedShare share = loadAgreedShare(comm_, request.input, hooks_.afterSizeAgreement);
    if (!(input.error = share.error).empty()) return input;
    input.list = std::move(share.list);
    transactions_ = share.transactions;
    // One numbering of the items for every process (numbers far apart too).
    ItemUnion items = agreeOnItems(comm_, input.list);
    if (!items.error.empty()) {
      input.error = request.input + ": " + items.error;
      return input;
    }
    input.error = comm_.runAgreed([&] {
      renumberItems(input.list, items.items);
      input.labels = unionLabels(items.items);
    });
    if (!input.error.empty()) input.error = request.input + ": " + input.error;
    return input;
  }

  std::int64_t totalTransactions(const TransactionList&) override { return transactions_; }
  std::string agree(const std::string& error) override { return comm_.agreeOnError(error); }
  double slowest(double seconds) override { return comm_.maxOverRanks(seconds); }
  std::string runAgreed(const std::function<void()>& step,
                        const std::string& outOfMemory) override {
    std::string error;
    try {
      step();
    } catch (const PeerFailure& failure) {
      return failure.what();  // agreed on already, inside a count sum
    } catch (const std::bad_alloc&) {
      // The rank is named: nodes differ in memory.
      error = outOfMemory + " (on rank " + std::to_string(comm_.rank()) + ")";
    } catch (const std::exception& failure) {
      error = failure.what();
      if (error.empty()) error = "failed without a message";
    } catch (...) {
      error = "failed with an unknown exception";
    }
    return comm_.agreeOnError(error);
  }
  const CountSum* countSum() override { return &miningSum_; }
  const CountSum* checkSum() override { return &checkSum_; }
  void miningStarts() override {
    // Assigned in place: the designs hold a pointer to this CountSum.
    miningSum_ = mpiCountSum(comm_, timings_ ? &sums_ : nullptr);
  }
  bool speaks() const override { return comm_.rank() == 0; }
  std::string program() const override { return "apriori-mpi"; }

  std::string epilogue(const RunTimes& times) override {
    if (!timings_) return {};
    RunTimings all = combineTimings(comm_, sums_);
    all.processes = comm_.size();
    all.threads = threads_;
    all.transactions = transactions_;
    all.load = times.load;
    all.layout = times.layout;
    all.mining = times.mining;
    return formatTimings(all);
  }
  void setThreads(int threads) { threads_ = threads; }

 private:
  const Communicator& comm_;
  const MpiHooks& hooks_;
  bool timings_;
  int threads_ = 1;
  std::int64_t transactions_ = 0;
  std::vector<LevelTiming> sums_;
  CountSum miningSum_;
  CountSum checkSum_;
};

}  // namespace

int runMpiMiner(const MpiRunOptions& options, const Communicator& comm, std::ostream& err,
                const MpiHooks& hooks) {
  RunRequest request;
  request.input = options.file;
  request.support = options.support;
  request.design = options.design;
  request.threads = options.threads;
  request.output = options.output;
  request.verify = options.verify;
  MpiContext context(comm, hooks, options.timings);
  context.setThreads(options.threads);
  return runMining(request, context, err);
}

}  // namespace distributed
