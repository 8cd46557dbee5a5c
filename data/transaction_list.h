// Transactions held row by row as sorted item lists (compressed rows), the
// form every design builds its own layout from. A sparse file stays small
// here: 88,000 transactions of ten items are 3.5 MB where the dense byte
// matrix of the same file needs 1.45 GB.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace apriori::data {

struct TransactionList {
  // 1 + the largest item number (0 when no transaction holds an item).
  int numItems = 0;
  // Transaction t is items[offsets[t], offsets[t + 1]).
  std::vector<std::size_t> offsets{0};
  // Each transaction's items ascending, without repeats.
  std::vector<int> items;

  int numTransactions() const { return static_cast<int>(offsets.size()) - 1; }
  std::span<const int> transaction(int t) const {
    const auto at = static_cast<std::size_t>(t);
    return {items.data() + offsets[at], offsets[at + 1] - offsets[at]};
  }

  // Sorts and deduplicates each row; numItems is 1 + the largest item unless
  // a larger `numItems` is given. Negative items are not allowed.
  static TransactionList fromRows(const std::vector<std::vector<int>>& rows, int numItems = 0) {
    TransactionList list;
    list.numItems = numItems;
    for (const std::vector<int>& row : rows) {
      std::vector<int> sorted = row;
      std::sort(sorted.begin(), sorted.end());
      sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
      for (int item : sorted) list.numItems = std::max(list.numItems, item + 1);
      list.items.insert(list.items.end(), sorted.begin(), sorted.end());
      list.offsets.push_back(list.items.size());
    }
    return list;
  }
};

}  // namespace apriori::data
