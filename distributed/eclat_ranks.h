// The eclat design over processes that each hold every row: the search is
// split, not the data. Every process prepares the same EclatData (the same
// code as apriori-mine's eclat), the root's children are handed out in
// units (work_handout.h), each process mines its units on its threads, and
// the itemsets go to their places in one shared file, or in order to the
// process that writes them (shared_output.h). On one process it is
// apriori-mine's eclat, mining straight into the run's receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "distributed/collective.h"
#include "distributed/shared_output.h"
#include "mining/designs/eclat.h"
#include "mining/miner.h"

namespace apriori::distributed {

// What a process of an eclat run did, for --times.
struct EclatRankTimes {
  double mining = 0;      // walking its units
  double waiting = 0;     // for units and for the others to finish theirs
  double formatting = 0;  // its units into bytes
  double writing = 0;     // at their offsets (or sending them in order)
  std::uint64_t units = 0;
  std::uint64_t itemsets = 0;
  std::uint64_t bytes = 0;  // written by this process
};

// Where the itemsets go, set right before mining.
struct EclatDestination {
  SharedFile file;        // file.path empty: in order into the run's receiver
  UnitForm form;          // with file.path
  bool everyone = false;  // then every process's receiver gets them (--verify)
};

class EclatRanks final : public Miner {
 public:
  // Lays `data` out on `threads` threads, as apriori-mine's eclat does.
  EclatRanks(const TransactionList& data, int threads, const Communicator& comm, bool dynamic);

  std::size_t bytes() const override { return data_.bytes(); }
  void mine(const MineParams& params, ItemsetReceiver& out) override;
  std::string choices() const override;

  void setDestination(EclatDestination destination) { destination_ = std::move(destination); }
  const EclatRankTimes& times() const { return times_; }
  int unitCount() const { return unitCount_; }

 private:
  EclatData data_;
  const Communicator& comm_;
  bool dynamic_;
  EclatDestination destination_;
  EclatTrace trace_;
  EclatRankTimes times_;
  int unitCount_ = 0;
};

}  // namespace apriori::distributed
