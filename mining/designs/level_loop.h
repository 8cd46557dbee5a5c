// The level loop the level-wise designs share (per-level, count-distribution,
// vertical). A design says only how it counts; the loop does the rest:
//
//   level 1   every item counted, summed over processes, the frequent kept;
//   level k+1 the candidates of level k (candidates.h), counted, summed,
//             the frequent kept.
//
// A design that counts a chunk of candidates on one thread may have each
// chunk of first parents joined, counted and filtered at once (when there is
// no sum to wait for): a level's candidates are then never all held, only
// those of the chunks under way.
//
// Each level goes to the receiver as soon as it is final (LevelDelivery), and
// only what the next level needs is kept: the level, its candidates and
// their counts. maxSize ends the search; sizes below minSize are mined but
// not delivered. Closed and maximal itemsets are found one level behind: a
// k-itemset is closed when no (k+1)-superset has its support and maximal when
// none is frequent, so level k goes out once level k+1 is counted (with
// maxSize and a target, level maxSize + 1 is counted to judge the last level
// delivered: closed and maximal are among every frequent itemset).
//
// Several processes: with a CountSum every decision is taken on summed
// counts, so every process forms the same candidates and makes the same sums
// in the same order. A stop (ItemsetReceiver::stopRequested) travels with
// the counts: a process asked to stop sends kStopMark as the first count of
// its next sum, a value no sum of real counts can reach, and every process
// leaves the loop after that same sum, delivering nothing of that level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "mining/designs/candidates.h"
#include "mining/miner.h"

namespace apriori::mining {

// What a design's counting sees of the run.
class LevelRun {
 public:
  LevelRun(const MineParams& params, const ItemsetReceiver& out);

  int threads() const { return threads_; }
  std::int64_t minSupport() const { return minSupport_; }
  bool summed() const { return sum_ != nullptr; }
  // Counting may skip the rest of its work once this is true; agree() then
  // makes every process leave the loop.
  bool stopRequested() const { return out_.stopRequested(); }
  // Sums `counts` over the processes (when there are several). False when
  // this or another process was asked to stop: the counts are then void.
  bool agree(std::span<std::int64_t> counts) const;

  // Sent by a process that stops; the sum of real counts over up to 2^15
  // processes with up to 2^31 transactions each never comes near it.
  static constexpr std::int64_t kStopMark = -(std::int64_t{1} << 48);

 private:
  int threads_;
  std::int64_t minSupport_;
  const CountSum* sum_;
  const ItemsetReceiver& out_;
};

// How a level-wise design counts.
class LevelCounting {
 public:
  virtual ~LevelCounting() = default;
  // Level 1's array: the same length in every process.
  virtual std::size_t numItems() const = 0;
  // counts[i] = this share's transactions that hold item i (counts start at 0).
  virtual void countItems(std::span<std::int64_t> counts, const LevelRun& run) = 0;
  // Level 2 counted in the design's own way: fills `pairs` (size 2, sorted)
  // with the frequent pairs of the frequent `items`, on summed counts, and
  // returns true; false when the design was stopped (see LevelRun::agree).
  // Designs without a way of their own leave it to countCandidates.
  virtual bool ownsPairs() const { return false; }
  virtual bool countPairs(const FrequentLevel& items, const LevelRun& run, FrequentLevel& pairs);
  // counts[c] = this share's transactions that hold candidate c (counts
  // start at 0).
  virtual void countCandidates(const FrequentLevel& level, const LevelCandidates& candidates,
                               std::span<std::int64_t> counts, const LevelRun& run) = 0;
  // Chunk by chunk: true when countChunk may be called; startChunks comes
  // first at each level with the number of threads (workers) that will call.
  virtual bool countsByChunk() const { return false; }
  virtual void startChunks(const FrequentLevel& level, int workers);
  // counts[c] for `chunk`, candidates of some of the level's parents, on the
  // calling thread; `worker` (0 to workers - 1) is the same for one thread.
  virtual void countChunk(const FrequentLevel& level, const LevelCandidates& chunk,
                          std::span<std::int64_t> counts, int worker);
};

// Mines with `counting` and delivers to `out` as the parameters ask.
// Throws std::bad_alloc when a level does not fit in memory.
void mineLevelWise(LevelCounting& counting, const MineParams& params, ItemsetReceiver& out);

}  // namespace apriori::mining
