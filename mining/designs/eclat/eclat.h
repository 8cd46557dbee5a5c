// The eclat design: the frequent itemsets searched depth first, each
// itemset's transactions intersected from its parent's (Zaki's Eclat with
// diffsets, with perfect extensions as in the fastest miners).
//
// - Items are renumbered by ascending support (ties by item number): rank 0
//   is the rarest. A prefix's extensions are its frequent items of higher
//   rank, so the wide branches hold the rare items and stay shallow.
// - Sets are bitsets, tid lists or diffsets, chosen per class
//   (sets.h says how and why); memory grows with the depth of the
//   search times its width, never with the number of itemsets.
// - Perfect extensions are carried along and combined at output time
//   (combinations.h); closed and maximal itemsets come from the same search
//   (walker.h).
// - Threads: branches handed to helper threads as they come, and a file
//   written at offsets by every thread (team.h).
//
// The output (see mining/itemset_receiver.h): the parts, in their order,
// hold the itemsets in the order of the one-thread depth-first walk, for any
// number of threads; a part is split into new parts right after it, in that
// walk's order, whenever a node hands children to tasks. Within an itemset
// the items go out in the order the search took them: the prefix's items
// from the root down (each of higher rank than the one before), then the
// chosen perfect extensions, those of the shallower nodes first and each
// node's in ascending rank; items are the data's own numbers.
//
// This folder, from the data up: layout.h (the ranks, rows and tid lists,
// and the root class built from them), arena.h and sets.h (the memory and
// forms of sets, and how a class's children are built: sets.cpp,
// occurrence.cpp), walker.h (one thread's depth-first walk), team.h and
// helpers.h (the threads of a search), combinations.h, records.h and
// record_file.h (the output: a node's itemsets, the records of the first
// pass and their replay), branches.h (units below a branch, and the cost of
// a node's children, for processes that cut one search), this file (mine()
// and runSearch()), miner.cpp (the registry's entry).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mining/designs/eclat/branches.h"
#include "mining/designs/eclat/layout.h"
#include "mining/designs/eclat/records.h"
#include "mining/designs/eclat/sets.h"
#include "mining/designs/eclat/walker.h"
#include "mining/miner.h"

namespace apriori::mining {

// For tests and benchmarks: force one form of sets, or make tasks of any size.
struct EclatOptions {
  EclatForm form = EclatForm::automatic;  // every class's
  EclatForm root = EclatForm::automatic;  // the root's alone
  std::uint32_t idCost = kIdCost;         // the automatic rule's weight of a list id (sets.h)
  bool rootPairs = true;                  // count a tid-list root's pairs in one pass, if few
  bool buckets = true;  // the root's children deliver their rows into buckets, if they fit
  // The root's sets and pair counts take the mining's threads from this
  // much work up (layout.h).
  std::size_t parallelCells = kParallelCells;
  TaskRules tasks;
  // The root's pair counts, added up by processes that each counted their
  // own rows (EclatData::rootPairCounts); null: counted by the search.
  const std::vector<std::uint32_t>* pairCounts = nullptr;
};

// What a mining did, for tests and reports.
struct EclatTrace {
  EclatForm root = EclatForm::automatic;  // the root's form; automatic: nothing to search
  FormCounts classes;                     // classes built below the root, by form
  std::uint64_t nodes = 0;                // prefixes visited below the root
  std::uint64_t tasks = 0;                // tasks run
  std::size_t arenaBytes = 0;             // memory the threads' arenas held at the end
  std::vector<double> busySeconds;        // per thread: CPU time spent walking
  int threads = 1;                        // threads asked for
  int threadsUsed = 1;                    // threads that took part
  bool recorded = false;                  // the output went in two passes (team.h)
  std::vector<double> writeSeconds;       // per thread: CPU time writing recorded ranges
  std::uint64_t ranges = 0;               // recorded ranges written
  std::size_t recordBytes = 0;            // memory the records held
  std::uint64_t recordsSpilled = 0;       // bytes of records kept in a temporary file instead
};

// The output of some of the root's branches, searched and counted but not
// written yet (EclatData::record), for processes that write one file
// together: each sizes its share, the offsets come from a sum over the
// processes, and each writes its share at its own (EclatData::write).
class EclatRecording {
 public:
  EclatRecording();
  ~EclatRecording();
  EclatRecording(EclatRecording&&) noexcept;
  EclatRecording& operator=(EclatRecording&&) noexcept;
  // The bytes its itemsets take.
  std::uint64_t bytes() const;

 private:
  friend class EclatData;
  std::unique_ptr<Recording> recording_;
  SizeRange sizes_;
  Target target_ = Target::all;
};

// The data as the search reads it: items by rank, rows of ranks and each
// rank's tid list (layout.h), laid out on `threads` threads.
class EclatData {
 public:
  explicit EclatData(const data::TransactionList& data, int threads = 1,
                     std::size_t parallelCells = kParallelCells);
  // From a layout built elsewhere as buildEclatLayout builds it (by
  // processes that each laid out their share of the rows).
  explicit EclatData(EclatLayout layout);

  int numTransactions() const { return numTransactions_; }
  int numRanks() const { return static_cast<int>(itemOfRank_.size()); }
  const std::vector<int>& itemOfRank() const { return itemOfRank_; }
  std::size_t bytes() const;

  // Delivers the itemsets `params` ask for (params.sum must be null: one
  // process holds all the rows) into `out`.
  void mine(const MineParams& params, ItemsetReceiver& out, const EclatOptions& options = {},
            EclatTrace* trace = nullptr) const;

  // The same output cut between processes, by branches in the output's
  // order: branch 0 the root's own itemsets (the items in every
  // transaction), branch k the root's k-th child and all below it:
  //
  //   const int n = data.branches(params);
  //   EclatRecording mine = data.record(params, sizer, begin, end, control);
  //   // offset: the bytes() of the shares before this one
  //   data.write(mine, offset, out, control, threads);
  //
  // record() searches branches [begin, end) on params.threads threads and
  // counts their bytes with `sizer` (the writer's, e.g. LineSizes);
  // write() delivers them into regions of `out` from `offset` on, each
  // range on whichever of `threads` threads takes it. Both stop early when
  // `control` asks (its stopRequested()).
  int branches(const MineParams& params) const;
  EclatRecording record(const MineParams& params, const ItemsetSizer& sizer, int begin, int end,
                        ItemsetReceiver& control, const EclatOptions& options = {},
                        EclatTrace* trace = nullptr) const;
  // record() of every range of branches `next` hands out (next(begin, end);
  // false when none is left), one recording each, in the order taken, the
  // root built once: for a process that takes its share a range at a time
  // as it runs dry. Nothing when there is nothing to search.
  std::vector<EclatRecording> recordEach(const MineParams& params, const ItemsetSizer& sizer,
                                         const std::function<bool(int&, int&)>& next,
                                         ItemsetReceiver& control, const EclatOptions& options = {},
                                         EclatTrace* trace = nullptr) const;
  // The same with units that may lie below a branch (EclatUnit), and
  // `plan` called once with the root built, before the first unit is
  // asked for: to cut a huge branch finer (EclatBranches). `plan` may be
  // empty.
  std::vector<EclatRecording> recordEach(const MineParams& params, const ItemsetSizer& sizer,
                                         const std::function<void(const EclatBranches&)>& plan,
                                         const std::function<bool(EclatUnit&)>& next,
                                         ItemsetReceiver& control, const EclatOptions& options = {},
                                         EclatTrace* trace = nullptr) const;
  void write(const EclatRecording& recording, std::uint64_t offset, OffsetOutput& out,
             ItemsetReceiver& control, int threads) const;

  // For processes that split one search: the root's pair counts over rows
  // [begin, end) only, on params.threads threads; added up over the
  // processes (whose rows together are every row once) they are what the
  // search would count, to be given back as EclatOptions::pairCounts.
  // Empty when the search counts no pairs for `params` and `options`.
  std::vector<std::uint32_t> rootPairCounts(const MineParams& params, std::size_t begin,
                                            std::size_t end,
                                            const EclatOptions& options = {}) const;

 private:
  // No itemset can come of `params`: a support above the transactions or
  // an empty range of sizes.
  bool nothingToSearch(const MineParams& params) const;
  RootChoice rootChoice(const MineParams& params, const EclatOptions& options) const;

  int numTransactions_ = 0;
  std::vector<int> itemOfRank_;
  LayoutArray<std::size_t> rowStart_;
  LayoutArray<int> rowRanks_;          // descending within each row
  std::vector<std::size_t> tidStart_;  // rank r: tids_[tidStart_[r], tidStart_[r + 1])
  LayoutArray<std::uint32_t> tids_;

  // One search: mine(), or record() of some branches.
  struct Search;
  void search(Search& search, const EclatOptions& options, EclatTrace* trace) const;
};

// The registry's entry, and the same with options.
std::unique_ptr<Miner> prepareEclat(const data::TransactionList& data, int threads);
std::unique_ptr<Miner> prepareEclatWith(const data::TransactionList& data,
                                        const EclatOptions& options, int threads = 1);

}  // namespace apriori::mining
