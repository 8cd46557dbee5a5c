// How the level-wise designs hand their itemsets to the receiver: each level
// as soon as it is final, in its lexicographic order, shared out among the
// threads in contiguous chunks (one part each, in order), so that formatting
// a large level runs on every thread and the output is the same bytes for
// any thread count.
#pragma once

#include <cstdint>
#include <span>

#include "mining/frequent_itemsets.h"
#include "mining/miner.h"

namespace apriori::mining {

class LevelDelivery {
 public:
  LevelDelivery(const MineParams& params, ItemsetReceiver& out);
  LevelDelivery(const LevelDelivery&) = delete;
  LevelDelivery& operator=(const LevelDelivery&) = delete;
  // Closes the last part if finish() was not reached (an exception).
  ~LevelDelivery();

  // Delivers a finished level; sizes outside [minSize, maxSize] are skipped,
  // and so is itemset i when skip[i] != 0 (skip empty: none is).
  void deliver(const FrequentLevel& level, std::span<const std::uint8_t> skip = {});
  // Closes the last part; call once after the last level.
  void finish();

 private:
  const MineParams& params_;
  ItemsetReceiver& out_;
  ItemsetReceiver::Part* tail_ = nullptr;
};

// Delivers a whole result held in memory, level by level.
void deliverLevels(const FrequentItemsets& result, const MineParams& params, ItemsetReceiver& out);

}  // namespace apriori::mining
