// A quick lower bound on the number of frequent itemsets, so that a run
// whose output is sure to explode says so at once instead of running on in
// silence. If item i occurs in s >= minSupport transactions and p other items
// occur in every one of them, then i with any subset of those p items is
// frequent: at least 2^(p + 1) - 1 itemsets.
#pragma once

#include <cstdint>
#include <string>

#include "data/item_labels.h"
#include "data/transaction_list.h"

struct OutputBound {
  int log2 = 0;   // at least 2^log2 - 1 frequent itemsets
  int item = -1;  // the item that shows it, or -1
};

// Looks at the frequent items, cheapest first, within about `budget` steps.
OutputBound outputLowerBound(const TransactionList& data, std::int64_t minSupport,
                             std::int64_t budget = 1'000'000);

// The warning for a bound of at least 2^32 itemsets, or "" below it.
std::string explosionWarning(const OutputBound& bound, const ItemLabels& labels,
                             std::int64_t minSupport);
