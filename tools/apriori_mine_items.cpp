#include "tools/apriori_mine_items.h"

#include <algorithm>

namespace {

// The rank of `item` among `sorted`, or -1 when absent.
int rankOf(const std::vector<int>& sorted, int item) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), item);
  return at != sorted.end() && *at == item ? static_cast<int>(at - sorted.begin()) : -1;
}

}  // namespace

ItemNumbers compactSparseItems(TransactionList& list) {
  // Per-item arrays then cost no more than a few times the items themselves.
  const std::size_t room = 4 * list.items.size() + 1024;
  if (static_cast<std::size_t>(list.numItems) <= room) return {};
  ItemNumbers numbers;
  numbers.original = list.items;
  std::sort(numbers.original.begin(), numbers.original.end());
  numbers.original.erase(std::unique(numbers.original.begin(), numbers.original.end()),
                         numbers.original.end());
  for (int& item : list.items) item = rankOf(numbers.original, item);
  list.numItems = static_cast<int>(numbers.original.size());
  return numbers;
}

void restoreItemNumbers(FrequentItemsets& result, const ItemNumbers& numbers) {
  if (numbers.original.empty()) return;
  for (FrequentLevel& level : result.levels) {
    for (int& item : level.items) item = numbers.original[static_cast<std::size_t>(item)];
  }
}
