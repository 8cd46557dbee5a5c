// The eclat design over processes that each hold every row: the search is
// split, not the data. Every process prepares the same EclatData (the same
// code as apriori-mine's eclat), takes units of the root's branches from
// rank 0 as it runs dry (work_handout.h) and records each on its threads
// (EclatData::recordEach: searched, sized, not written); the processes then
// agree on every unit's size and each writes its own units at their offsets
// in one shared file (EclatData::write into the file's regions,
// shared_output.h), or the units go in order to the process that writes
// them. On one process it is apriori-mine's eclat, mining straight into the
// run's receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "distributed/collective.h"
#include "distributed/share_layout.h"
#include "distributed/shared_output.h"
#include "mining/designs/eclat/eclat.h"
#include "mining/miner.h"

namespace apriori::distributed {

// What a process of an eclat run did, for --times.
struct EclatRankTimes {
  double mining = 0;      // searching and sizing its units
  double waiting = 0;     // for units and for the others to finish theirs
  double formatting = 0;  // agreeing on the offsets, opening the file
  double writing = 0;     // its units written at their offsets (or sent in order)
  std::uint64_t units = 0;
  std::uint64_t splitUnits = 0;  // of them, from branches cut finer
  std::uint64_t itemsets = 0;    // sent in order
  std::uint64_t bytes = 0;       // written by this process
};

// Where the itemsets go, set right before mining.
struct EclatDestination {
  std::string path;         // the shared temporary file; empty: in order into the run's receiver
  std::uint64_t start = 0;  // bytes before the itemsets (a csv header), written by rank 0
  const data::ItemLabels* labels = nullptr;
  results::OutputFormat format = results::OutputFormat::text;
  std::int64_t transactions = 0;
  results::CsvNames csvNames = results::CsvNames::guarded;
  bool everyone = false;  // in order into every process's receiver (--verify)
};

class EclatRanks final : public mining::Miner {
 public:
  // Lays `data` (every row) out on `threads` threads, as apriori-mine's
  // eclat does.
  EclatRanks(const data::TransactionList& data, int threads, const Communicator& comm,
             bool dynamic);
  // The layout the processes built together from their shares.
  EclatRanks(SharedLayout shared, const Communicator& comm, bool dynamic);

  std::size_t bytes() const override { return data_.bytes(); }
  void mine(const mining::MineParams& params, mining::ItemsetReceiver& out) override;
  std::string choices() const override;

  void setDestination(EclatDestination destination) { destination_ = std::move(destination); }
  const EclatRankTimes& times() const { return times_; }

 private:
  // The estimated cost of branches 1, 2, ... at `minSupport`.
  std::vector<double> branchCosts(std::int64_t minSupport) const;
  void writeUnits(const std::vector<RankUnit>& units,
                  const std::vector<mining::EclatRecording>& recorded, const ItemsetForm& form,
                  int threads, mining::ItemsetReceiver& control);

  // The root's pair counts, counted on this process's rows and added up.
  std::vector<std::uint32_t> rootPairs(const mining::MineParams& params) const;

  mining::EclatData data_;
  std::vector<std::uint32_t> supportOfRank_;  // ascending, as the data's ranks
  int transactions_ = 0;
  std::size_t firstRow_ = 0;  // the rows whose pairs this process counts
  std::size_t endRow_ = 0;
  const Communicator& comm_;
  bool dynamic_;
  EclatDestination destination_;
  mining::EclatTrace trace_;
  EclatRankTimes times_;
  int unitCount_ = 0;
  int splitUnits_ = 0;     // of them, from branches cut finer
  int splitBranches_ = 0;  // those branches
};

}  // namespace apriori::distributed
