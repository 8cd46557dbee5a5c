// Item numbers far apart: a file whose only items are 5 and 2147483646 would
// make every design, and the checker, hold per-item arrays of 2^31 entries.
// Such files are mined and checked with their items renumbered by rank (the
// order of items and itemsets is kept), and the result gets its own numbers
// back before it is written.
#pragma once

#include <vector>

#include "data/transaction_list.h"
#include "mining/frequent_itemsets.h"
#include "results/itemset_file.h"

struct ItemNumbers {
  // original[i] is the item renumbered i; empty when nothing was renumbered.
  std::vector<int> original;
};

// Renumbers the items of `list` in ascending order when its item range is
// far larger than its items (and leaves it as it is otherwise).
ItemNumbers compactSparseItems(TransactionList& list);

// Gives a result mined on renumbered items its original numbers.
void restoreItemNumbers(FrequentItemsets& result, const ItemNumbers& numbers);

// Renumbers the items of another tool's itemsets the same way, one to one, so
// that the checker's verdict is the same as on the original numbers: an item
// the transactions lack but their item range holds (support 0) takes a number
// after the items that occur, and `list.numItems` grows to hold it; an item
// beyond the range stays beyond it.
void renumberReported(std::vector<ReportedItemset>& reported, const ItemNumbers& numbers,
                      int originalNumItems, TransactionList& list);
