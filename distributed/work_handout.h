// How the processes share one eclat search (mining/designs/eclat/eclat.h,
// EclatData::recordEach): every process holds every row and builds the same
// root, so the root's branches are independent. They are grouped into
// units of consecutive branches of about equal estimated cost, several per
// thread of each process, and handed out largest first: rank 0 hands the
// next unit to whichever process asks, from a thread of its own while it
// mines too, so a process that runs dry takes more and one large branch
// does not leave the others idle. Branch 0, the root's own itemsets, is
// rank 0's. A branch far above a unit's share is cut finer, into units of
// its children (unit_plan.h). Each unit is recorded apart; the units in
// their order hold the one-process walk's itemsets in its order.
//
// Without MPI calls from a second thread (a library below
// MPI_THREAD_SERIALIZED) the units are dealt out in advance instead, each
// to the process with the least estimated work so far.
#pragma once

#include <mpi.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "distributed/unit_plan.h"

namespace apriori::distributed {

// Consecutive branches [begin, end), half-open, of those whose estimated
// costs are given; cut where the running cost passes each multiple of
// total / `units` or a range holds count / `units` of them; at most 2 x
// `units` ranges, none empty.
struct BranchRange {
  int begin = 0;
  int end = 0;
  bool operator==(const BranchRange&) const = default;
};
std::vector<BranchRange> unitRanges(std::span<const double> costs, int units);
// The units' indices, largest estimated cost first (ties: earlier first).
std::vector<int> largestFirst(std::span<const double> costs, std::span<const BranchRange> units);
std::vector<int> largestFirst(std::span<const double> unitCosts);

class WorkHandout {
 public:
  // Collective over `world`. `dynamic`: rank 0 may serve requests from a
  // thread of its own. `unitsPerProcess`: how finely the root's branches
  // are grouped; `cutPerProcess`: which are cut finer and how finely, in
  // shares of one process's part (planUnits in unit_plan.h).
  WorkHandout(MPI_Comm world, bool dynamic, int unitsPerProcess, CutRule cutPerProcess = {});
  ~WorkHandout();
  WorkHandout(const WorkHandout&) = delete;
  WorkHandout& operator=(const WorkHandout&) = delete;

  // The same in every process: the estimated cost of branches 1, 2, ...;
  // to cut a huge one finer (none when empty), their sizes and those of
  // the children below a branch (planUnits in unit_plan.h).
  void plan(std::span<const double> costs, std::span<const double> sizes = {},
            const ChildCosts& below = {});
  // The next unit to record here (branch numbers, 0 the root's own
  // itemsets); false when none is left. Any thread.
  bool next(mining::EclatUnit& unit);

  // Ends this process's share, mined or failed: rank 0 hands out nothing
  // more and waits until every other process is done asking. Every process
  // calls it, once; no other MPI call of this process may overlap it.
  void finish();

  int unitCount() const { return static_cast<int>(units_.size()); }
  // Of those, the units from branches cut finer, and those branches.
  int splitUnits() const { return splitUnits_; }
  int splitBranches() const { return splitBranches_; }
  // The units this process took, in the order taken; -1 is branch 0.
  const std::vector<int>& taken() const { return taken_; }
  // Of those, the units from branches cut finer.
  int takenSplit() const { return takenSplit_; }
  double waitingSeconds() const { return waiting_; }

 private:
  int take();  // rank 0: the next unit, -1 when none is left
  void serve();

  MPI_Comm comm_ = MPI_COMM_NULL;
  int rank_ = 0;
  int size_ = 1;
  bool dynamic_ = true;
  int unitsPerProcess_ = 16;
  CutRule cutPerProcess_;
  std::vector<PlannedUnit> units_;  // in branch numbers, from 1
  std::vector<int> order_;          // units in the order they are handed out
  int splitUnits_ = 0;
  int splitBranches_ = 0;
  std::vector<int> taken_;
  int takenSplit_ = 0;
  bool rootGiven_ = false;
  std::size_t dealt_ = 0;  // without a server: the next of this process's dealt units
  std::vector<int> mine_;  // without a server: this process's units
  bool finished_ = false;
  bool asking_ = true;  // ranks above 0: rank 0 still has units
  double waiting_ = 0;
  std::mutex nextMutex_;

  // Rank 0's server.
  std::mutex mutex_;
  std::condition_variable planned_;
  bool ready_ = false;   // plan() ran, or finish(): requests may be answered
  bool closed_ = false;  // finish(): nothing more is handed out
  std::atomic<std::size_t> next_{0};
  std::thread server_;
};

}  // namespace apriori::distributed
