// The eclat design: the frequent itemsets searched depth first, each
// itemset's transactions intersected from its parent's (Zaki's Eclat with
// diffsets, with perfect extensions as in the fastest miners).
//
// - Items are renumbered by ascending support (ties by item number): rank 0
//   is the rarest. A prefix's extensions are its frequent items of higher
//   rank, so the wide branches hold the rare items and stay shallow.
// - Sets are bitsets, tid lists or diffsets, chosen per class
//   (eclat_sets.h says how and why); memory grows with the depth of the
//   search times its width, never with the number of itemsets.
// - Perfect extensions are carried along and combined at output time
//   (eclat_output.h); closed and maximal itemsets come from the same search
//   (eclat_search.h).
// - Threads: OpenMP tasks over branches (eclat_tasks.h).
//
// The output (see mining/itemset_receiver.h): the parts, in their order,
// hold the itemsets in the order of the one-thread depth-first walk, for any
// number of threads; a part is split into new parts right after it, in that
// walk's order, whenever a node hands children to tasks. Within an itemset
// the items go out in the order the search took them: the prefix's items
// from the root down (each of higher rank than the one before), then the
// chosen perfect extensions, those of the shallower nodes first and each
// node's in ascending rank; items are the data's own numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mining/designs/eclat_layout.h"
#include "mining/designs/eclat_search.h"
#include "mining/designs/eclat_sets.h"
#include "mining/miner.h"

// For tests and benchmarks: force one form of sets, or make tasks of any size.
struct EclatOptions {
  EclatForm form = EclatForm::automatic;  // every class's
  EclatForm root = EclatForm::automatic;  // the root's alone
  std::uint32_t idCost = kIdCost;         // the automatic rule's weight of a list id (eclat_sets.h)
  bool rootPairs = true;                  // count a tid-list root's pairs in one pass, if few
  bool buckets = true;  // the root's children deliver their rows into buckets, if they fit
  // The root's sets and pair counts take the mining's threads from this
  // much work up (eclat_layout.h).
  std::size_t parallelCells = kParallelCells;
  TaskRules tasks;
};

// What a mining did, for tests and reports.
struct EclatTrace {
  EclatForm root = EclatForm::automatic;  // the root's form; automatic: nothing to search
  FormCounts classes;                     // classes built below the root, by form
  std::uint64_t nodes = 0;                // prefixes visited below the root
  std::uint64_t tasks = 0;                // tasks run
  std::size_t arenaBytes = 0;             // memory the threads' arenas held at the end
  std::vector<double> busySeconds;        // per thread: CPU time spent walking
};

// The data as the search reads it: items by rank, rows of ranks and each
// rank's tid list (eclat_layout.h), laid out on `threads` threads.
class EclatData {
 public:
  explicit EclatData(const TransactionList& data, int threads = 1,
                     std::size_t parallelCells = kParallelCells);

  int numTransactions() const { return numTransactions_; }
  int numRanks() const { return static_cast<int>(itemOfRank_.size()); }
  const std::vector<int>& itemOfRank() const { return itemOfRank_; }
  std::size_t bytes() const;

  // Delivers the itemsets `params` ask for (params.sum must be null: one
  // process holds all the rows) into `out`.
  void mine(const MineParams& params, ItemsetReceiver& out, const EclatOptions& options = {},
            EclatTrace* trace = nullptr) const;

 private:
  int numTransactions_ = 0;
  std::vector<int> itemOfRank_;
  LayoutArray<std::size_t> rowStart_;
  LayoutArray<int> rowRanks_;          // descending within each row
  std::vector<std::size_t> tidStart_;  // rank r: tids_[tidStart_[r], tidStart_[r + 1])
  LayoutArray<std::uint32_t> tids_;
};

// The registry's entry, and the same with options.
std::unique_ptr<Miner> prepareEclat(const TransactionList& data, int threads);
std::unique_ptr<Miner> prepareEclatWith(const TransactionList& data, const EclatOptions& options,
                                        int threads = 1);

// "bitsets", "tid lists", "diffsets" ("automatic").
const char* formName(EclatForm form);
