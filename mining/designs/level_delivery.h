// How the level-wise designs hand their itemsets to the receiver: each level
// as soon as it is final, in its lexicographic order, shared out among the
// threads in contiguous chunks (one part each, in order), so that formatting
// a large level runs on every thread and the output is the same bytes for
// any thread count.
#pragma once

#include "mining/frequent_itemsets.h"
#include "mining/miner.h"

class LevelDelivery {
 public:
  LevelDelivery(const MineParams& params, ItemsetReceiver& out);
  LevelDelivery(const LevelDelivery&) = delete;
  LevelDelivery& operator=(const LevelDelivery&) = delete;
  // Closes the last part if finish() was not reached (an exception).
  ~LevelDelivery();

  // Delivers a finished level; sizes outside [minSize, maxSize] are skipped.
  void deliver(const FrequentLevel& level);
  // True when the level loop may stop: the size limit is reached or a stop
  // was requested.
  bool done(int size) const;
  // Closes the last part; call once after the last level.
  void finish();

 private:
  const MineParams& params_;
  ItemsetReceiver& out_;
  ItemsetReceiver::Part* tail_ = nullptr;
};

// Delivers a whole result held in memory, level by level.
void deliverLevels(const FrequentItemsets& result, const MineParams& params, ItemsetReceiver& out);
