// What the processes agree on once each holds the rows of its own range of
// the file (eclat over processes, loadEverywhere with a share): one number
// of items, the file's transactions, and whether the explosion warning
// needs every row. That warning (pipeline/explosion.h, rank 0's, before
// mining) reads the rows only of items found in long rows alone: where
// there are such items the processes exchange every row, as a whole read
// would have given them.
#pragma once

#include <cstdint>
#include <string>

#include "data/transaction_list.h"
#include "distributed/collective.h"
#include "pipeline/run_request.h"

namespace apriori::distributed {

// Collective. Sets `transactions` (of the whole file) and share.numItems
// (the largest of every process's); on items of long rows alone, `share`
// then holds every row and `isShare` is false. Returns the agreed error.
std::string agreeOnShares(const Communicator& comm, const pipeline::RunRequest& request,
                          data::TransactionList& share, std::int64_t& transactions, bool& isShare);

}  // namespace apriori::distributed
