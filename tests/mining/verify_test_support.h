// Helpers of the checker's tests: a brute-force enumeration of the frequent
// itemsets of small data, random small data, and short forms of a check.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "mining/check/verify.h"
#include "results/itemset_file.h"

namespace verify_test {

using Rows = std::vector<std::vector<int>>;

// Every itemset occurring in at least `minSupport` rows, by enumerating all
// subsets of the (at most 16) items.
inline FrequentItemsets bruteForce(const TransactionList& data, std::int64_t minSupport) {
  // Each row becomes a bit mask with bit i set for item i, so row {0, 2} turns into 5. An item
  // listed twice in a row sets the same bit and still counts once.
  std::vector<std::uint32_t> masks;
  for (int t = 0; t < data.numTransactions(); ++t) {
    std::uint32_t mask = 0;
    for (int item : data.transaction(t)) mask |= 1u << item;
    masks.push_back(mask);
  }
  std::vector<std::vector<int>> sets;
  std::vector<std::int64_t> supports;
  // Starts at 1 to leave out the empty itemset; with 3 items, s runs from 1 to 7.
  for (std::uint32_t s = 1; s < (1u << data.numItems); ++s) {
    // A row supports s when it has all the bits of s: row mask 5 counts for s = 4, but not for s =
    // 6, whose bit 1 it lacks.
    const auto support =
        std::ranges::count_if(masks, [s](std::uint32_t m) { return (m & s) == s; });
    if (support < minSupport) continue;
    std::vector<int>& items = sets.emplace_back();
    for (int i = 0; i < data.numItems; ++i) {
      if (s & (1u << i)) items.push_back(i);
    }
    supports.push_back(support);
  }
  std::vector<std::size_t> order(sets.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices rather than the sets, so that each set keeps its support. Smaller sets come
  // first, equal sizes in lexicographic order: {2}, {0, 1}, {0, 2}.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    return sets[a].size() != sets[b].size() ? sets[a].size() < sets[b].size() : sets[a] < sets[b];
  });
  FrequentItemsets result;
  for (std::size_t i : order) {
    // Every nonempty subset of a frequent set is frequent too, so the sorted sizes grow without
    // gaps. Adding one level at a time is therefore enough, and levels[k - 1] holds the sets of
    // size k.
    if (result.levels.size() < sets[i].size()) {
      result.levels.emplace_back().size = static_cast<int>(sets[i].size());
    }
    result.levels.back().add(sets[i], supports[i]);
  }
  return result;
}

// `items` is passed on to fromRows because the highest items may be missing from every drawn row.
inline TransactionList randomData(unsigned seed, int transactions, int items, double density) {
  std::mt19937 random(seed);
  std::bernoulli_distribution holds(density);
  Rows rows(static_cast<std::size_t>(transactions));
  for (auto& row : rows) {
    for (int i = 0; i < items; ++i) {
      if (holds(random)) row.push_back(i);
    }
  }
  return TransactionList::fromRows(rows, items);
}

inline CheckReport check(const TransactionList& data, std::int64_t minSupport,
                         const std::vector<ReportedItemset>& reported,
                         const CountSum* sum = nullptr) {
  return checkItemsets(data, minSupport, reported, sum, 1000);
}

// A parse error fails the calling test but does not stop it: the caller goes on with an empty
// list.
inline std::vector<ReportedItemset> parsed(const std::string& text) {
  const ItemsetFileRead read = parseItemsets(text, "r.txt");
  EXPECT_TRUE(read.itemsets.has_value()) << read.error;
  return read.itemsets.value_or(std::vector<ReportedItemset>{});
}

// True when some shown problem contains `text`.
inline bool names(const CheckReport& report, const std::string& text) {
  return std::ranges::any_of(report.shown,
                             [&](const std::string& line) { return line.find(text) != line.npos; });
}

inline std::string shown(const CheckReport& report) { return formatCheckReport(report); }

}  // namespace verify_test
