// The transactions of a run: read in the format asked for, with their items
// numbered 0 .. n-1 (for numbers, in ascending order of the numbers the file
// gives them, which may lie far apart: 5 and 2000000000) and the labels
// saying what each is called outside, then fitted to the counts the user
// stated.
#pragma once

#include <string>

#include "data/item_labels.h"
#include "data/transaction_list.h"
#include "pipeline/run_request.h"

namespace apriori::pipeline {

struct LoadedInput {
  data::TransactionList list;
  data::ItemLabels labels;
  std::string error;  // one line naming the input; empty when loaded
  bool ok() const { return error.empty(); }
};

// Reads request.input ("-" is standard input: a pipe or a file, never a
// device other than a terminal) and checks it against request.stated.
LoadedInput loadInput(const RunRequest& request);

}  // namespace apriori::pipeline
