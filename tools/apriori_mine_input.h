// apriori-mine's input: a transaction file or standard input ("-"), fitted
// to the counts the user stated, if any.
#pragma once

#include <optional>
#include <string>

#include "data/transaction_list.h"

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
