// The same level-wise mining with OpenMP: one parallel region per column and
// per candidate, the transactions handed out one at a time, a sum reduction.
#pragma once

#include "containers/itemset_store.h"
#include "data/transaction_matrix.h"
#include "mining/mining_progress.h"

namespace apriori::mining {

// Leaves the same result store, in the same order, as mineSerial. A thread
// count below 1 is taken as 1.
void mineParallel(data::TransactionMatrix matrix, const data::MatrixDims& dims, int minSupport,
                  containers::ItemsetStore& result, int nbThreads,
                  MiningProgress* progress = nullptr);

// Level 1: a full count of each column, one region per column.
void findFrequentItemsParallel(data::TransactionMatrix matrix, const data::MatrixDims& dims,
                               int minSupport, containers::ItemsetStore& result, int nbThreads,
                               MiningProgress* progress = nullptr);

// Full count of each candidate of level k, one region per candidate; removes
// those below minSupport.
void countSupportParallel(data::TransactionMatrix matrix, const data::MatrixDims& dims,
                          int minSupport, containers::ItemsetStore& candidates, int k,
                          int nbThreads, MiningProgress* progress = nullptr);

}  // namespace apriori::mining
