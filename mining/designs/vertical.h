// The vertical design: the transactions of each item, and of each frequent
// itemset kept for the next level, as a bitset or a sorted tid list (the
// size rule is in vertical_sets.h). A candidate of level k joins two
// (k-1)-itemsets A and B of one prefix group; its support is |set(A) AND
// set(B)|, the same set as set(A) AND the last item's set, and never more
// work. Candidates with an infrequent (k-1)-subset are dropped before any
// counting. Only the sets of frequent itemsets that are parents of a next
// level's candidate are written, after counting (count first, keep survivors).
//
// Level 2 is counted one of two ways (vertical_pairs.h says how it chooses):
// every pair of frequent items straight from the transactions into a
// triangular array, or one intersection per pair.
//
// Threads: each level is one parallel pass over its candidates (dynamic
// schedule, chunks of whole cache lines of counts), one over the parents that
// generate the next candidates, and one over the sets to keep.
//
// Several processes: with a CountSum every process holds a share of the
// transactions, and every decision is taken on summed counts of arrays of the
// same shape everywhere: level 1 all numItems items; level 2 every pair (i, j),
// i < j, of the globally frequent items in rank order, row by row; level k the
// pruned candidates in lexicographic order. Forms of the sets stay local.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "mining/designs/design.h"
#include "mining/designs/vertical_sets.h"

enum class PairCounting { automatic, triangle, intersection };

struct VerticalOptions {
  SetForm sets = SetForm::automatic;  // forms of the itemsets' sets from level 2 on
  PairCounting pairs = PairCounting::automatic;
};

// What a mining chose, for tests and reports.
struct VerticalTrace {
  PairCounting pairs = PairCounting::automatic;  // the level-2 method taken, if level 2 was counted
  // Per level from 2: how many kept sets were bitsets and how many tid lists.
  std::vector<std::size_t> bitsetSets, tidListSets;
};

class VerticalLayout : public Layout {
 public:
  VerticalLayout(const TransactionList& data, SetForm form);

  int numTransactions() const { return rows_.numTransactions(); }
  int numItems() const { return rows_.numItems; }
  const TransactionList& rows() const { return rows_; }
  const std::vector<std::uint32_t>& itemCounts() const { return itemCounts_; }
  const SetStore& itemSets() const { return itemSets_; }
  std::size_t bytes() const override;

 private:
  TransactionList rows_;  // for counting pairs from the transactions
  std::vector<std::uint32_t> itemCounts_;
  SetStore itemSets_;
};

FrequentItemsets mineVertical(const VerticalLayout& layout, std::int64_t minSupport, int threads,
                              const CountSum* sum = nullptr, const VerticalOptions& options = {},
                              VerticalTrace* trace = nullptr);

// The registry's shape; the layout must come from buildVerticalLayout.
std::unique_ptr<Layout> buildVerticalLayout(const TransactionList& data, int threads);
FrequentItemsets mineVerticalLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                    const CountSum* sum);
