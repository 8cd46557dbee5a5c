// The result of a mining, the same for every design: the frequent itemsets
// level by level with their full supports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace apriori::mining {

// The k-itemsets of one level, stored flat: itemset i is
// items[i * size, (i + 1) * size), ascending. Itemsets in ascending
// lexicographic order, the order the benchmark's miners leave them.
struct FrequentLevel {
  int size = 0;
  std::vector<int> items;
  std::vector<std::int64_t> supports;

  std::size_t count() const { return supports.size(); }
  std::span<const int> itemset(std::size_t i) const {
    return {items.data() + i * static_cast<std::size_t>(size), static_cast<std::size_t>(size)};
  }
  void add(std::span<const int> itemset, std::int64_t support) {
    items.insert(items.end(), itemset.begin(), itemset.end());
    supports.push_back(support);
  }
  bool operator==(const FrequentLevel&) const = default;
};

// levels[k - 1] holds the k-itemsets; the list ends at the last level that
// holds any (a level below it is empty only when smaller itemsets were not
// asked for).
struct FrequentItemsets {
  std::vector<FrequentLevel> levels;

  std::size_t total() const {
    std::size_t n = 0;
    for (const FrequentLevel& level : levels) n += level.count();
    return n;
  }
  bool operator==(const FrequentItemsets&) const = default;
};

// "{1 3 5}", for messages.
std::string showItemset(std::span<const int> items);

}  // namespace apriori::mining
