// Where a mining run stands, for a progress display on another thread.
// The miners only store into it (relaxed atomics, once per item or candidate),
// so following a run costs next to nothing and needs no lock.
#pragma once

#include <atomic>

namespace apriori::mining {

struct MiningProgress {
  std::atomic<int> level{0};      // 1 for the single items, k for candidates of size k
  std::atomic<int> levelSize{0};  // columns (level 1) or candidates in this level
  std::atomic<int> counted{0};    // how many of them are counted so far

  void startLevel(int k, int size) {
    counted.store(0, std::memory_order_relaxed);
    levelSize.store(size, std::memory_order_relaxed);
    level.store(k, std::memory_order_relaxed);
  }
  void setCounted(int n) { counted.store(n, std::memory_order_relaxed); }
};

}  // namespace apriori::mining
