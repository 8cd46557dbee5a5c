// The designs that mine the dense byte matrix: the benchmark's serial and
// per-candidate miners, per-level and count-distribution.
#pragma once

#include <cstdint>
#include <memory>

#include "data/dense_matrix.h"
#include "mining/designs/design.h"
#include "mining/frequent_itemsets.h"

// The registry's entries: the byte matrix of `data`, mined by the function named.
std::unique_ptr<Miner> prepareSerial(const TransactionList& data, int threads);
std::unique_ptr<Miner> preparePerCandidate(const TransactionList& data, int threads);
std::unique_ptr<Miner> preparePerLevel(const TransactionList& data, int threads);
std::unique_ptr<Miner> prepareCountDistribution(const TransactionList& data, int threads);

// Plain functions, one per design. Each returns the serial miner's itemsets
// with their full supports, in its order; a minSupport below 1 counts as 1 and
// a thread count below 1 as 1.
// The benchmark's serial miner, then the supports counted in a separate step.
FrequentItemsets mineSerialDesign(const DenseMatrix& matrix, std::int64_t minSupport);
// The benchmark's parallel miner unchanged, then the same support step.
FrequentItemsets minePerCandidate(const DenseMatrix& matrix, std::int64_t minSupport, int threads);
// One region per level; chunks of candidates go to the threads, each
// candidate counted by one thread over every row.
FrequentItemsets minePerLevel(const DenseMatrix& matrix, std::int64_t minSupport, int threads);
// Each thread counts every candidate of a level over its own blocks of rows;
// the per-thread arrays are added, then `sum` (when given) adds the arrays of
// the other processes. Level 1 sums a count for each of numItems items, so
// processes that hold parts of one file must share numItems.
FrequentItemsets mineCountDistribution(const DenseMatrix& matrix, std::int64_t minSupport,
                                       int threads, const CountSum* sum = nullptr);
