// The longest line a writer of results (itemsets or rules, in any form) can
// write for given transactions: what a checker must be able to read back.
// An itemset, or both sides of a rule together, holds at most the items of
// one transaction; each item is written at most 6 bytes a byte of its label
// (\u00XX in jsonl, \xHH in text and csv) with 8 for its quotes and
// separator, and what follows the items (supports and measures) takes less
// than kResultLineTail. Never below kMaxResultLine, so that ordinary data
// keeps the limit every reader had.
#pragma once

#include <cstddef>
#include <string>

#include "data/item_labels.h"
#include "data/transaction_list.h"
#include "results/read/read_form.h"

namespace apriori::results {

inline constexpr std::size_t kResultLineTail = 4096;

std::size_t longestResultLine(const data::TransactionList& data, const data::ItemLabels& labels);

// "16 MiB" for the default limit, else "N bytes".
std::string describeLineLimit(std::size_t maxLine);

}  // namespace apriori::results
