// Counting on the byte matrix for the dense designs: the row kernels that
// per-level and count-distribution share (they differ only in how they
// share out the work), and the support step of the benchmark's miners,
// which leave itemsets without counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "containers/itemset_store.h"
#include "data/dense_matrix.h"
#include "mining/designs/candidates.h"
#include "mining/frequent_itemsets.h"

namespace apriori::mining {

// Adds to counts[i - itemBegin], for each item i in [itemBegin, itemEnd),
// the rows of [rowBegin, rowEnd) that hold it.
void countItems(data::TransactionMatrix rows, int rowBegin, int rowEnd, int itemBegin, int itemEnd,
                std::int64_t* counts);

// Adds to counts[c - first], for each candidate c in [first, last) of
// `level`'s candidates, the rows of [rowBegin, rowEnd) that hold all its
// items. A row is tested once per first parent and then once per candidate's
// last item.
void countCandidates(data::TransactionMatrix rows, int rowBegin, int rowEnd,
                     const FrequentLevel& level, const LevelCandidates& candidates,
                     std::size_t first, std::size_t last, std::int64_t* counts);

// The itemsets a benchmark miner left in `store` (levels 1 up, in store
// order) with their full supports, counted apart from the miner on bit
// columns of the frequent items.
FrequentItemsets withSupports(const data::DenseMatrix& matrix,
                              const containers::ItemsetStore& store);

// The benchmark miners take an int; a support beyond every count stays beyond it.
int supportForMiner(std::int64_t minSupport);

}  // namespace apriori::mining
