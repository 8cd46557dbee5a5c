#include "bench/level_progress.h"

namespace apriori::bench {

ProgressSnapshot snapshotOf(const mining::MiningProgress& progress) {
  ProgressSnapshot snapshot;
  snapshot.level = progress.level.load(std::memory_order_relaxed);
  snapshot.levelSize = progress.levelSize.load(std::memory_order_relaxed);
  snapshot.counted = progress.counted.load(std::memory_order_relaxed);
  return snapshot;
}

std::string describeLevel(const ProgressSnapshot& snapshot) {
  if (snapshot.level <= 0) return {};
  const int size = snapshot.levelSize < 0 ? 0 : snapshot.levelSize;
  // The three numbers are read one by one while the miner moves on, so a
  // count may briefly belong to the previous level.
  const int counted =
      snapshot.counted < 0 ? 0 : (snapshot.counted > size ? size : snapshot.counted);
  std::string text = "level " + std::to_string(snapshot.level) + ": " + std::to_string(counted) +
                     "/" + std::to_string(size) + (snapshot.level == 1 ? " items" : " candidates");
  if (size > 0) {
    text += " (" + std::to_string(static_cast<long long>(counted) * 100 / size) + "%)";
  }
  return text;
}

}  // namespace apriori::bench
