// Eclat's layout (mining/designs/eclat/layout.h) in every process, built
// from each process's share of the rows instead of every process laying out
// every row: each counts its share's items and writes its rows as ranks,
// descending, in the narrowest words that hold them (16 bits up to 65,535
// items); the processes exchange the counts and those rows once (two
// all-gathers), and each fills the tid lists from the rows it received, the
// processes' blocks on its threads. The result is buildEclatLayout's of the
// whole file, bit for bit: ranks by ascending support (ties by item
// number), each tid list ascending, each row descending.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/transaction_list.h"
#include "distributed/collective.h"
#include "mining/designs/eclat/layout.h"

namespace apriori::distributed {

struct SharedLayout {
  mining::EclatLayout layout;
  std::size_t firstRow = 0;  // this process's rows: [firstRow, firstRow + rows)
  std::size_t rows = 0;
};

// Collective. `share` holds this process's rows, the file's in rank order,
// with one numbering of the items in every process (numItems the same in
// every process). A failure (memory, more than one exchange takes) is
// agreed on and thrown as PeerFailure in every process.
SharedLayout layoutFromShares(const Communicator& comm, const data::TransactionList& share,
                              int threads);

}  // namespace apriori::distributed
