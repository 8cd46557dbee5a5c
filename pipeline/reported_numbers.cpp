/*
 * Replaces widely spaced item numbers by their ranks in a sorted list of the distinct items, and
 * maps results back by indexing that list. compactSparseItems comes first, because the list it
 * returns drives the other two; when that list is empty they change nothing.
 */
#include "pipeline/reported_numbers.h"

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
  // No rank is -1 here, since the list was built from these same items; 5 and 2000000000 become 0
  // and 1.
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

void renumberReported(std::vector<ReportedItemset>& reported, const ItemNumbers& numbers,
                      int originalNumItems, TransactionList& list) {
  if (numbers.original.empty()) return;
  // The reported items the transactions lack, split by the item range.
  std::vector<int> absentInside;
  std::vector<int> absentBeyond;
  for (const ReportedItemset& itemset : reported) {
    for (int item : itemset.items) {
      if (item < 0 || rankOf(numbers.original, item) >= 0) continue;
      (item < originalNumItems ? absentInside : absentBeyond).push_back(item);
    }
  }
  for (std::vector<int>* absent : {&absentInside, &absentBeyond}) {
    std::sort(absent->begin(), absent->end());
    absent->erase(std::unique(absent->begin(), absent->end()), absent->end());
  }
  const int present = static_cast<int>(numbers.original.size());
  // Absent items inside the range get the numbers from `present` up, so growing the range first
  // makes every number from numItems on lie beyond it. With 5 and 2000000000 present, a reported 7
  // becomes 2, numItems is 3, and a reported 2000000005 becomes 3. Numbers stay distinct but not
  // in their old order.
  list.numItems = present + static_cast<int>(absentInside.size());
  for (ReportedItemset& itemset : reported) {
    for (int& item : itemset.items) {
      if (item < 0) continue;  // invalid either way
      if (const int rank = rankOf(numbers.original, item); rank >= 0) {
        item = rank;
      } else if (item < originalNumItems) {
        item = present + rankOf(absentInside, item);
      } else {
        item = list.numItems + rankOf(absentBeyond, item);
      }
    }
  }
}
