// The part of apriori-bench's progress line that follows a mining run: the
// level, and how many of its items or candidates are counted.
#pragma once

#include <string>

#include "mining/mining_progress.h"

namespace apriori::bench {

// What the line shows at one moment; level 0 means no mining level yet
// (loading, or a run that has not reached its first count).
struct ProgressSnapshot {
  int level = 0;
  int levelSize = 0;
  int counted = 0;
};

// The three numbers as the miner last stored them.
ProgressSnapshot snapshotOf(const mining::MiningProgress& progress);

// "level 2: 120/4950 candidates (2%)"; empty for level 0.
std::string describeLevel(const ProgressSnapshot& snapshot);

}  // namespace apriori::bench
