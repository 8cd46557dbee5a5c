// The candidates of one level for the dense designs: the Apriori join of the
// level below and the Apriori prune, on plain vectors. The join pairs
// itemsets that share their first k-2 items; on a sorted level those pairs
// are contiguous, so each itemset is joined only with the rest of its group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mining/frequent_itemsets.h"

// The k-itemsets to count at one level, flat and in lexicographic order.
struct LevelCandidates {
  int size = 0;
  // Candidate c is items[c * size, (c + 1) * size).
  std::vector<int> items;
  // One past the last candidate that shares candidate c's first size-1
  // items (its prefix group), so a row that lacks the prefix skips the group.
  std::vector<std::size_t> groupEnd;

  std::size_t count() const { return groupEnd.size(); }
  std::span<const int> itemset(std::size_t c) const {
    return {items.data() + c * static_cast<std::size_t>(size), static_cast<std::size_t>(size)};
  }
};

// The candidates of size level.size + 1: every join of two itemsets of
// `level` (sorted, size >= 1) sharing their first level.size - 1 items whose
// every subset of level.size items is in `level`.
LevelCandidates joinAndPrune(const FrequentLevel& level);

// The candidates whose count reaches minSupport, with those counts, in
// candidate order.
FrequentLevel keepFrequent(const LevelCandidates& candidates, std::span<const std::int64_t> counts,
                           std::int64_t minSupport);

// Level 1 from a count per item: the items whose count reaches minSupport.
FrequentLevel frequentItems(std::span<const std::int64_t> itemCounts, std::int64_t minSupport);

// The designs' shared rule: a minimum support below 1 is taken as 1.
inline std::int64_t effectiveSupport(std::int64_t minSupport) {
  return minSupport < 1 ? 1 : minSupport;
}
