// The independent checker of a mining result: given the transactions, a
// minimum support m and the itemsets some program reported (any design, any
// tool), it recounts by its own simple methods and shares no code with any
// miner. Invariants checked:
//   1. items valid: every item lies in [0, numItems) and no itemset holds an
//      item twice; checked before any count looks at the item.
//   2. no duplicates: no itemset is reported twice, whatever the order of its
//      items.
//   3. supports: every reported support is at least m and equals the recount.
//   4. closure: every (k-1)-subset of a reported k-itemset is reported.
//   5. completeness: every item that is not reported occurs in fewer than m
//      transactions; for each level k >= 2, every join of two reported
//      (k-1)-itemsets sharing their first k-2 items (ascending) that is not
//      reported occurs in fewer than m transactions (the negative border), up
//      to the first level with no join. With 1-4 this proves the reported sets
//      are exactly the frequent itemsets: a frequent set missing from a level
//      would be a join of its two frequent (k-1)-subsets.
//   6. the empty itemset, when reported (some tools write "(100)"), has the
//      number of transactions as its support.
// How it counts (mining/verify_counts.h): items and the pairs of the level-2
// border straight from the rows (a triangular array of pair counters); every
// other itemset on per-item transaction bitsets, its (k-1)-prefix intersected
// once for all itemsets that share it.
//
// Several processes: each calls checkItemsets with its share of the
// transactions (numItems the global one), the same reported list and the
// same minimum, and a CountSum that adds count arrays over the processes.
// Every count array goes through it, so every verdict is global; the calls
// depend only on the reported list, so the processes stay in step.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "data/transaction_list.h"
#include "mining/count_sum.h"
#include "mining/frequent_itemsets.h"
#include "results/itemset_file.h"

struct CheckReport {
  bool pass = false;
  std::int64_t problems = 0;
  // The first problems, one line each, naming the itemset (and its line when
  // read from a file), e.g. "missing: {0 1 2} occurs in 2 transactions
  // (minimum 2) but is not reported".
  std::vector<std::string> shown;
  // One line: the itemsets per level, the minimum support, the transactions
  // and what was checked.
  std::string summary;
};

CheckReport checkItemsets(const TransactionList& data, std::int64_t minSupport,
                          std::span<const ReportedItemset> reported, const CountSum* sum = nullptr,
                          int shownLimit = 5);

// A design's result in reported form (line 0: not from a file).
std::vector<ReportedItemset> toReported(const FrequentItemsets& result);

// "PASS: <summary>\n", or "FAIL: N problems ...; <summary>\n" and the shown
// problems indented, one a line.
std::string formatCheckReport(const CheckReport& report);
