// How the processes share one eclat search (mining/designs/eclat.h,
// RootShare): every process holds every row and builds the same root, so
// the root's children are independent branches. They are grouped into
// units of consecutive children of about equal estimated cost, several per
// process, and handed out largest first: rank 0 hands the next unit to
// whichever process asks, from a thread of its own while it mines too, so a
// process that runs dry takes more and one large branch does not leave the
// others idle. Each unit is mined into a store of its own; the units in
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
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "distributed/packed_itemsets.h"
#include "distributed/text_unit.h"
#include "mining/designs/eclat.h"

namespace apriori::distributed {

// Consecutive children [begin, end) of the root, cut where the running cost
// passes each multiple of total / `units` or a range holds count / `units`
// children; at most 2 x `units` ranges, none empty.
std::vector<RootRange> unitRanges(std::span<const double> costs, int units);
// The units' indices, largest estimated cost first (ties: earlier first).
std::vector<int> largestFirst(std::span<const double> costs, std::span<const RootRange> units);

class WorkHandout final : public RootShare {
 public:
  struct Unit {
    int index = 0;                          // in output order
    std::unique_ptr<TextUnit> text;         // formatted as mined, when a form is given
    std::unique_ptr<PackedItemsets> items;  // kept as itemsets otherwise
    ItemsetReceiver* receiver() const {
      return text ? static_cast<ItemsetReceiver*>(text.get()) : items.get();
    }
  };

  // Collective over `world`. `dynamic`: rank 0 may serve requests from a
  // thread of its own. `form`: units are formatted as they are mined (null:
  // kept as itemsets). `unitsPerProcess`: how finely the work is cut (give
  // more for several threads a process: each takes units of its own).
  WorkHandout(MPI_Comm world, bool dynamic, const UnitForm* form, int unitsPerProcess = 16);
  ~WorkHandout() override;
  WorkHandout(const WorkHandout&) = delete;
  WorkHandout& operator=(const WorkHandout&) = delete;

  bool plan(std::span<const double> costs) override;
  bool next(RootRange& range, ItemsetReceiver*& out) override;

  // Ends this process's share, mined or failed: rank 0 hands out nothing
  // more and waits until every other process is done asking. Every process
  // calls it, once; no other MPI call of this process may overlap it.
  void finish();

  int unitCount() const { return static_cast<int>(ranges_.size()); }
  std::vector<Unit>& units() { return units_; }  // this process's, in the order taken
  double waitingSeconds() const { return waiting_; }

 private:
  int take();  // rank 0: the next unit, -1 when none is left
  void serve();

  MPI_Comm comm_ = MPI_COMM_NULL;
  int rank_ = 0;
  int size_ = 1;
  bool dynamic_ = true;
  const UnitForm* form_ = nullptr;
  int unitsPerProcess_ = 16;
  std::vector<RootRange> ranges_;
  std::vector<int> order_;  // units in the order they are handed out
  std::mutex nextMutex_;
  std::vector<Unit> units_;
  std::size_t dealt_ = 0;  // without a server: the next of this process's dealt units
  std::vector<int> mine_;  // without a server: this process's units
  bool finished_ = false;
  bool asking_ = true;  // ranks above 0: rank 0 still has units
  double waiting_ = 0;

  // Rank 0's server.
  std::mutex mutex_;
  std::condition_variable planned_;
  bool ready_ = false;   // plan() ran, or finish(): requests may be answered
  bool closed_ = false;  // finish(): nothing more is handed out
  std::atomic<std::size_t> next_{0};
  std::thread server_;
};

}  // namespace apriori::distributed
