// A quick lower bound on what a run will handle, so that a run sure to
// explode says so at once instead of running on in silence, and a run that
// will not is left in peace. If item i occurs in s >= minSupport
// transactions and p other items occur in every one of them, then i with any
// subset of those p items is frequent, and so is every subset: the n = p + 1
// items give 2^n - 1 frequent itemsets, or the sum of C(n, k) up to a
// maximum size. Each such itemset Z holding i, split into an antecedent that
// holds i and a consequent of the rest, is a rule of confidence 1 (both
// sides' supports are supp(i)): 3^p - 2^p rules, fewer by size.
//
// What the run makes of that depends on what it was asked:
// - every itemset (--target all): the itemsets up to --max-size;
// - closed or maximal by a level-wise design: it counts every frequent
//   itemset up to one past --max-size to judge them, so the same;
// - closed or maximal by eclat: its search folds such items into one
//   itemset (the closed set is i with all p of them): no explosion shown.
//   The closed itemsets are bounded by the rows (each is the intersection
//   of the rows that hold it), so only many rows could make them explode,
//   and nothing cheap says that they do;
// - rules: the rules of confidence 1 (a minimum lift above 1 may drop
//   them, --max-rules stops the generation early: then only the itemsets).
#pragma once

#include <cstdint>
#include <string>

#include "data/item_labels.h"
#include "data/transaction_list.h"
#include "mining/miner.h"

namespace apriori::pipeline {

struct OutputBound {
  int log2 = 0;   // at least 2^log2 - 1 frequent itemsets
  int item = -1;  // the item that shows it, or -1
};

// Looks at the frequent items, cheapest first, within about `budget` steps.
// Only items whose every transaction holds at least `minItems` items are
// looked at (a bound below that cannot show an explosion).
OutputBound outputLowerBound(const data::TransactionList& data, std::int64_t minSupport,
                             std::int64_t budget = 1'000'000, int minItems = 32);

// What the run was asked, as far as its size goes.
struct RunShape {
  mining::Target target = mining::Target::all;
  int maxSize = 0;  // 0: no limit
  // The design counts every frequent itemset to find the closed or maximal
  // ones (the level-wise designs); false for eclat.
  bool judgesAmongAll = true;
  std::string design;  // its name, for the warning
  bool rules = false;  // rules are drawn from the itemsets
  bool singleConsequent = false;
  bool liftAboveOne = false;  // --min-lift above 1
  bool ruleCap = false;       // --max-rules
};

// The smallest number of items a bound needs to show an explosion of `shape`.
int explodingItems(const RunShape& shape);

// log2 of the itemsets of n items from 1 to maxSize items (0: any size).
double log2Itemsets(int n, int maxSize);
// log2 of the rules of confidence 1 among i and its p perfect extensions,
// drawn from itemsets of at most maxSize items (0: any size).
double log2CertainRules(int p, int maxSize, bool singleConsequent);

// What the bound says the run will handle.
struct RunEstimate {
  double log2 = 0;     // at least 2^log2 itemsets or rules (0: nothing shown)
  bool rules = false;  // rules rather than itemsets
};
RunEstimate estimateRun(const OutputBound& bound, const RunShape& shape);

// The warning for an estimate of at least 2^32 itemsets or rules, or "" below it.
std::string explosionWarning(const OutputBound& bound, const RunShape& shape,
                             const data::ItemLabels& labels, std::int64_t minSupport);

}  // namespace apriori::pipeline
