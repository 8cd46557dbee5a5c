#include "mining/designs/candidates.h"

#include <algorithm>

namespace {

// True when `itemset` (of the level's size) is in the sorted level.
bool contains(const FrequentLevel& level, std::span<const int> itemset) {
  const std::size_t size = static_cast<std::size_t>(level.size);
  std::size_t low = 0;
  std::size_t high = level.count();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    const int* at = level.items.data() + mid * size;
    if (std::lexicographical_compare(at, at + size, itemset.begin(), itemset.end())) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low < level.count() &&
         std::equal(itemset.begin(), itemset.end(), level.items.data() + low * size);
}

// The candidate `prefix` + `last`: its subsets without `last` or without the
// prefix's last item are the two joined itemsets; every other one is looked up.
bool allSubsetsFrequent(const FrequentLevel& level, std::span<const int> prefix, int last,
                        std::vector<int>& subset) {
  const std::size_t size = prefix.size();
  for (std::size_t drop = 0; drop + 1 < size; ++drop) {
    subset.clear();
    for (std::size_t j = 0; j < size; ++j) {
      if (j != drop) subset.push_back(prefix[j]);
    }
    subset.push_back(last);
    if (!contains(level, subset)) return false;
  }
  return true;
}

}  // namespace

LevelCandidates joinAndPrune(const FrequentLevel& level) {
  LevelCandidates out;
  out.size = level.size + 1;
  const std::size_t n = level.count();
  if (level.size < 1) return out;
  std::vector<int> subset;
  for (std::size_t i = 0; i < n; ++i) {
    const std::span<const int> a = level.itemset(i);
    const std::size_t groupStart = out.count();
    for (std::size_t j = i + 1; j < n; ++j) {
      const std::span<const int> b = level.itemset(j);
      // The level is sorted, so the itemsets sharing a's prefix follow it.
      if (!std::equal(a.begin(), a.end() - 1, b.begin())) break;
      if (!allSubsetsFrequent(level, a, b.back(), subset)) continue;
      out.items.insert(out.items.end(), a.begin(), a.end());
      out.items.push_back(b.back());
      out.groupEnd.push_back(0);
    }
    std::fill(out.groupEnd.begin() + static_cast<std::ptrdiff_t>(groupStart), out.groupEnd.end(),
              out.count());
  }
  return out;
}

FrequentLevel keepFrequent(const LevelCandidates& candidates, std::span<const std::int64_t> counts,
                           std::int64_t minSupport) {
  FrequentLevel level;
  level.size = candidates.size;
  for (std::size_t c = 0; c < candidates.count(); ++c) {
    if (counts[c] >= minSupport) level.add(candidates.itemset(c), counts[c]);
  }
  return level;
}

FrequentLevel frequentItems(std::span<const std::int64_t> itemCounts, std::int64_t minSupport) {
  FrequentLevel level;
  level.size = 1;
  for (std::size_t i = 0; i < itemCounts.size(); ++i) {
    if (itemCounts[i] >= minSupport) {
      const int item = static_cast<int>(i);
      level.add(std::span<const int>(&item, 1), itemCounts[i]);
    }
  }
  return level;
}
