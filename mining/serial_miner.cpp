#include "mining/serial_miner.h"

namespace apriori::mining {

namespace mining_detail {

void loadItems(const containers::Itemset& itemset, std::vector<int>& items) {
  items.resize(static_cast<std::size_t>(itemset.size()));
  for (int j = 0; j < itemset.size(); ++j) items[static_cast<std::size_t>(j)] = itemset.at(j);
}

}  // namespace mining_detail

void mineSerial(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                containers::ItemsetStore& result, MiningProgress* progress) {
  mining_detail::mineLevels(
      result, [&] { findFrequentItems(matrix, dims, minSupport, result, progress); },
      [&](containers::ItemsetStore& candidates, int k) {
        countSupport(matrix, dims, minSupport, candidates, k, progress);
      });
}

void findFrequentItems(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                       containers::ItemsetStore& result, MiningProgress* progress) {
  if (progress != nullptr) progress->startLevel(1, dims.numItems);
  containers::Itemset paths;
  for (int curItem = 0; curItem < dims.numItems; ++curItem) {
    // The count is compared only after an increase, so a column that never
    // occurs would be missed at a support of 0; it qualifies there, as it
    // does in the parallel miner's full count.
    bool frequent = minSupport <= 0;
    int count = 0;
    for (int t = 0; t < dims.numTransactions && !frequent; ++t) {
      if (matrix[t][curItem] != 0) {
        ++count;
        frequent = count >= minSupport;
      }
    }
    if (frequent) {
      paths.clear();
      paths.add(curItem);
      result.insert(paths);
    }
    if (progress != nullptr) progress->setCounted(curItem + 1);
  }
}

bool prefixEqual(const containers::Itemset& a, const containers::Itemset& b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a.at(i) != b.at(i)) return false;
  }
  return true;
}

void generateCandidates(const containers::ItemsetStore& source, containers::ItemsetStore& target,
                        int k) {
  containers::ItemsetList previousLevelItems;
  source.getLevel(previousLevelItems, k - 1);
  containers::Itemset thisCandidate;
  const int n = previousLevelItems.size();
  // On a sorted level (the miners' levels are) the itemsets that share a's
  // prefix follow a without a gap, so the first that does not ends the pairs
  // of a. Any other level is joined pair by pair, with the same result.
  bool sorted = true;
  for (int i = 1; i < n && sorted; ++i) {
    sorted = !containers::lexicographicLess(previousLevelItems.at(i), previousLevelItems.at(i - 1));
  }
  for (int i = 0; i < n; ++i) {
    const containers::Itemset& a = previousLevelItems.at(i);
    for (int j = i + 1; j < n; ++j) {
      const containers::Itemset& b = previousLevelItems.at(j);
      if (!prefixEqual(a, b, k - 2)) {
        if (sorted) break;
        continue;
      }
      if (a.equals(b)) continue;
      thisCandidate = a;
      thisCandidate.add(b.at(b.size() - 1));
      target.insert(thisCandidate);
    }
  }
}

void countSupport(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                  containers::ItemsetStore& candidates, int k, MiningProgress* progress) {
  containers::ItemsetList itemsets;
  candidates.getLevel(itemsets, k);
  if (progress != nullptr) progress->startLevel(k, itemsets.size());
  std::vector<int> items;
  for (int i = 0; i < itemsets.size(); ++i) {
    const containers::Itemset& candidate = itemsets.at(i);
    mining_detail::loadItems(candidate, items);
    const int* item = items.data();
    const int n = static_cast<int>(items.size());
    int count = 0;
    for (int t = 0; t < dims.numTransactions; ++t) {
      const unsigned char* row = matrix[t];
      int j = 0;
      while (j < n && row[item[j]] != 0) ++j;
      if (j == n) {
        ++count;
        if (count >= minSupport) break;
      }
    }
    if (count < minSupport) candidates.remove(candidate);
    if (progress != nullptr) progress->setCounted(i + 1);
  }
}

void promoteLevel(const containers::ItemsetList& list, containers::ItemsetStore& store) {
  for (int i = 0; i < list.size(); ++i) store.insert(list.at(i));
}

}  // namespace apriori::mining
