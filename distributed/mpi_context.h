// What a run over MPI processes does differently from one in a single
// process (pipeline/run_context.h): the processes agree on each step's
// outcome, load every row or a share, sum the level-wise counts, split
// eclat's search, and rank 0 alone speaks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/signals.h"
#include "data/item_labels.h"
#include "distributed/collective.h"
#include "distributed/eclat_ranks.h"
#include "distributed/mpi_miner.h"
#include "distributed/run_timings.h"
#include "distributed/signal_watch.h"
#include "mining/count_sum.h"
#include "pipeline/run_context.h"

namespace apriori::distributed {

class MpiContext : public pipeline::RunContext {
 public:
  // `autoChoice`: why auto chose the design, for --times ("" when it was named).
  MpiContext(const Communicator& comm, const MpiHooks& hooks, const pipeline::RunRequest& request,
             std::string autoChoice);

  pipeline::LoadedInput load(const pipeline::RunRequest& request) override;
  std::int64_t totalTransactions(const data::TransactionList&) override { return transactions_; }
  std::string agree(const std::string& error) override { return comm_.agreeOnError(error); }
  double slowest(double seconds) override { return comm_.maxOverRanks(seconds); }
  std::string runAgreed(const std::function<void()>& step, const std::string& outOfMemory) override;
  // Every process holds every row for eclat: nothing to add up.
  const mining::CountSum* countSum() override { return eclat_ ? nullptr : &miningSum_; }
  const mining::CountSum* checkSum() override { return eclat_ ? nullptr : &checkSum_; }
  std::unique_ptr<mining::Miner> prepare(const mining::Design& design,
                                         const data::TransactionList& data, int threads) override;
  void outputOpened(pipeline::ResultsOut* results) override;
  void miningStarts(pipeline::ResultsOut*) override;
  bool speaks() const override { return comm_.rank() == 0; }
  std::string program() const override { return "apriori-mpi"; }
  std::string epilogue(const pipeline::RunTimes& times) override;

 private:
  std::string timesText(const pipeline::RunTimes& times);
  // mpirun binds each process to one core by default: its threads would
  // then share that core. Said once, by rank 0, for the fewest cores any
  // process may use.
  void warnOfBinding(int threads);

  const Communicator& comm_;
  const MpiHooks& hooks_;
  const pipeline::RunRequest& request_;
  bool eclat_;
  bool share_ = false;  // each process holds the rows of its range only
  std::string autoChoice_;
  std::int64_t transactions_ = 0;
  std::vector<LevelTiming> sums_;
  mining::CountSum miningSum_;
  mining::CountSum checkSum_;
  EclatRanks* eclatMiner_ = nullptr;
  data::ItemLabels labels_;
  std::string temporary_;
  std::string itemsetFile_;
  SignalWatch watch_;
  // Ranks above 0: the temporary file is rank 0's, removed here only by a signal.
  struct Removal {
    int slot = -1;
    ~Removal() { console::keepOnEndingSignal(slot); }
    Removal& operator=(int s) {
      slot = s;
      return *this;
    }
  } removal_;
};

}  // namespace apriori::distributed
