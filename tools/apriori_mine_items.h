// Item numbers far apart: a file whose only items are 5 and 2147483646 would
// make every design, and the checker, hold per-item arrays of 2^31 entries.
// Such files are mined and checked with their items renumbered by rank (the
// order of items and itemsets is kept), and the result gets its own numbers
// back before it is written; the checker reads and shows them by those
// numbers (data/item_labels.h).
#pragma once

#include <vector>

#include "data/transaction_list.h"
#include "mining/frequent_itemsets.h"

struct ItemNumbers {
  // original[i] is the item renumbered i; empty when nothing was renumbered.
  std::vector<int> original;
};

// Renumbers the items of `list` in ascending order when its item range is
// far larger than its items (and leaves it as it is otherwise).
ItemNumbers compactSparseItems(TransactionList& list);

// Gives a result mined on renumbered items its original numbers.
void restoreItemNumbers(FrequentItemsets& result, const ItemNumbers& numbers);
