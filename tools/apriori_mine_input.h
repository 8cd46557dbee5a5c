// apriori-mine's input: a transaction file or standard input ("-"), fitted
// to the counts the user stated, if any.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/transaction_list.h"
#include "mining/frequent_itemsets.h"

struct StatedCounts {
  std::optional<int> transactions;  // more than the file's lines adds empty transactions
  std::optional<int> items;         // 1 + the largest item number allowed
};

// How the input is named in messages: the path, or "standard input" for "-".
std::string inputName(const std::string& path);

// Reads `path` ("-" is standard input: a pipe or a file, never a device
// other than a terminal) and checks it against `stated`. The error names the
// input and, for a count the file breaks, the line.
TransactionListLoad readMineInput(const std::string& path, const StatedCounts& stated);

// Item numbers that occur, when a file's items are few and far apart (a
// single item 2147483646 would otherwise make every design allocate per-item
// arrays of 2^31 entries): original[i] is the item renumbered i. Empty when
// the file keeps its own numbers.
struct ItemNumbers {
  std::vector<int> original;
};

// Renumbers the items of `list` in ascending order when its item range is
// far larger than its items; the order of items and itemsets is kept.
ItemNumbers compactSparseItems(TransactionList& list);

// Gives a result mined on renumbered items its original numbers.
void restoreItemNumbers(FrequentItemsets& result, const ItemNumbers& numbers);
