// The independent checker of a mining result: given the transactions, a
// minimum support m, the target and the itemsets some program reported (any
// design, any tool), it recounts by its own simple methods and shares no
// code with any miner. Invariants checked:
//   1. items valid: every item lies in [0, numItems) (or is the label of an
//      item) and no itemset holds an item twice; checked when the itemset is
//      taken in (mining/reported_itemsets.h), before any count.
//   2. no duplicates: no itemset is reported twice, whatever the order of its
//      items.
//   3. supports: every reported support is at least m and equals the recount.
// Target all (every frequent itemset):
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
// Target closed (no superset has the same support):
//   4. every reported itemset is closed: no item outside it is in all of its
//      transactions ("not closed: {1 3} has support 40, as has its superset
//      {1 3 5}").
//   5. completeness: the closure of the empty itemset, when frequent and not
//      empty, is reported; and for each reported closed itemset X, each item
//      i above X's core (the first item of X whose prefix of X has X's
//      support) with X + i frequent and whose closure adds no item below i,
//      that closure is reported. Every closed itemset but the closure of the
//      empty one is reached so from exactly one smaller closed itemset (the
//      prefix-preserving closure extension of LCM), so a missing one whose
//      smaller closed itemsets are all reported is found and named
//      ("missing: closed {2 4 7} (support 12) is not reported").
// Target maximal (no superset is frequent):
//   4. every reported itemset is frequent and no item added to it gives a
//      frequent itemset.
//   5. completeness: a depth-first search over the frequent itemsets (items
//      by ascending support) that skips every branch whose itemsets all lie
//      within a reported one finds each frequent itemset outside them all,
//      extends it to a maximal one and names that ("missing: maximal {2 4 7}
//      (support 12) is not reported").
// The empty itemset, when reported, must have the number of transactions as
// its support, and be closed or maximal for those targets.
//
// Sizes (CheckOptions minSize, maxSize), as the miners deliver them: every
// reported itemset but the empty one has minSize to maxSize items (one
// outside is named and left out), and completeness is asked within them.
// Closed and maximal itemsets are those among all frequent itemsets, then
// kept by size: a closed itemset of 3 items whose only closed supersets have
// 5 is still closed with a maximum size of 4, and a frequent itemset of 4
// items with a frequent superset is not maximal with a maximum of 4.
//   all, maximum only: the walk above counts no join beyond the maximum.
//   all, minimum above 1: the smaller itemsets are not there to walk from,
//     so the checker enumerates the frequent itemsets itself, depth first on
//     its transaction index (check/verify_frequent.h), and merges each
//     size with the reported one.
//   closed: closures below the minimum size are subjects of their own (not
//     reported, but they lead to larger ones); closures above the maximum
//     are not looked for.
//   maximal: the search names only maximal itemsets within the sizes; the
//     others it finds cover the same.
//
// How it counts (check/verify_tids.h): items and the pairs of the
// level-2 border straight from the rows; every other itemset on the
// transactions of its parent in a walk of the prefix tree, as bitsets or
// lists of transaction numbers. Memory: the reported itemsets packed (about
// 10 to 20 bytes an itemset on dense data), 4 bytes an itemset for the links
// of the tree, and the per-item transaction sets (no larger than the data,
// plus up to 64 MiB of bitsets for speed).
//
// Several processes: each calls checkItemsets with its share of the
// transactions (numItems the global one), the same reported itemsets and
// the same minimum, and a CountSum that adds count arrays over the
// processes. Every count array goes through it, so every verdict is global;
// the calls depend only on the reported itemsets and on summed counts, so
// the processes stay in step.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check/check_progress.h"
#include "data/transaction_list.h"
#include "mining/count_sum.h"
#include "mining/frequent_itemsets.h"
#include "mining/miner.h"
#include "mining/reported_itemsets.h"
#include "results/read/itemset_file.h"

namespace apriori::check {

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

struct CheckOptions {
  mining::Target target = mining::Target::all;
  int minSize = 1;                        // itemsets of fewer items are not claimed (below 1: 1)
  int maxSize = 0;                        // nor of more (0 or below: no limit)
  const mining::CountSum* sum = nullptr;  // several processes: adds counts over them
  int shownLimit = 5;                     // problems shown; all are counted
  CheckProgress* progress = nullptr;      // where the check stands, for a display
};

// Checks `reported` (sorted in place, repeats dropped) against `data`, whose
// items must be those the itemsets were taken in for. Never throws: running
// out of memory is a problem in the report.
CheckReport checkItemsets(const data::TransactionList& data, std::int64_t minSupport,
                          mining::ReportedItemsets& reported, const CheckOptions& options = {});

// The same for itemsets held by value (tests, small results).
CheckReport checkItemsets(const data::TransactionList& data, std::int64_t minSupport,
                          std::span<const results::ReportedItemset> reported,
                          const mining::CountSum* sum = nullptr, int shownLimit = 5,
                          mining::Target target = mining::Target::all);

// A design's result in reported form (line 0: not from a file).
std::vector<results::ReportedItemset> toReported(const mining::FrequentItemsets& result);

// "PASS: <summary>\n", or "FAIL: N problems ...; <summary>\n" and the shown
// problems indented, one a line.
std::string formatCheckReport(const CheckReport& report);

}  // namespace apriori::check
