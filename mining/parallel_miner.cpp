/*
 * Counts supports by scanning the rows with OpenMP and leaves the level-by-level control to
 * mining_detail::mineLevels, which gets two callbacks: one inserts the frequent single items into
 * the result, the other counts a level of candidates and removes the weak ones. Only the row loops
 * run in parallel. Inserts, removals and progress calls come between the regions, so they take no
 * lock here.
 */
#include "mining/parallel_miner.h"

#include <omp.h>

#include <vector>

#include "mining/serial_miner.h"

namespace apriori::mining {

void mineParallel(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                  containers::ItemsetStore& result, int nbThreads, MiningProgress* progress) {
  mining_detail::mineLevels(
      result,
      [&] { findFrequentItemsParallel(matrix, dims, minSupport, result, nbThreads, progress); },
      [&](containers::ItemsetStore& candidates, int k) {
        countSupportParallel(matrix, dims, minSupport, candidates, k, nbThreads, progress);
      });
}

void findFrequentItemsParallel(data::TransactionMatrix matrix, const data::MatrixDims& dims,
                               int minSupport, containers::ItemsetStore& result, int nbThreads,
                               MiningProgress* progress) {
  if (progress != nullptr) progress->startLevel(1, dims.numItems);
  const int threads = nbThreads < 1 ? 1 : nbThreads;
  const int numTransactions = dims.numTransactions;
  containers::Itemset paths;
  for (int curItem = 0; curItem < dims.numItems; ++curItem) {
    int supportForThisItem = 0;
    omp_set_num_threads(threads);
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : supportForThisItem)
    // Each thread adds to its own copy of the counter, and the copies are summed when the region
    // ends, before the threshold test.
    for (int t = 0; t < numTransactions; ++t) {
      if (matrix[t][curItem] != 0) ++supportForThisItem;
    }
    if (supportForThisItem >= minSupport) {
      paths.clear();
      paths.add(curItem);
      result.insert(paths);
    }
    if (progress != nullptr) progress->setCounted(curItem + 1);
  }
}

void countSupportParallel(data::TransactionMatrix matrix, const data::MatrixDims& dims,
                          int minSupport, containers::ItemsetStore& candidates, int k,
                          int nbThreads, MiningProgress* progress) {
  // The loop walks this list rather than the store, because it removes from the store as it goes.
  containers::ItemsetList itemsets;
  candidates.getLevel(itemsets, k);
  if (progress != nullptr) progress->startLevel(k, itemsets.size());
  const int threads = nbThreads < 1 ? 1 : nbThreads;
  const int numTransactions = dims.numTransactions;
  std::vector<int> items;
  for (int i = 0; i < itemsets.size(); ++i) {
    const containers::Itemset& candidate = itemsets.at(i);
    mining_detail::loadItems(candidate, items);
    // The threads share this pointer and length read-only; items is refilled only between regions.
    const int* item = items.data();
    const int n = static_cast<int>(items.size());
    int currentItemsetSupport = 0;
    omp_set_num_threads(threads);
#pragma omp parallel for schedule(dynamic, 1) reduction(+ : currentItemsetSupport)
    for (int t = 0; t < numTransactions; ++t) {
      const unsigned char* row = matrix[t];
      // Stops at the first absent item: for {1 3}, a row with 1 but without 3 ends at j = 1 and is
      // not counted.
      int j = 0;
      while (j < n && row[item[j]] != 0) ++j;
      if (j == n) ++currentItemsetSupport;
    }
    // A support equal to minSupport stays.
    if (currentItemsetSupport < minSupport) candidates.remove(candidate);
    if (progress != nullptr) progress->setCounted(i + 1);
  }
}

}  // namespace apriori::mining
