// The designs that mine the dense byte matrix: the benchmark's serial and
// per-candidate miners (whole result, then delivered), and per-level and
// count-distribution (the shared level loop, each level delivered as it is
// found).
#pragma once

#include <cstdint>
#include <memory>

#include "data/dense_matrix.h"
#include "mining/designs/design.h"
#include "mining/designs/level_loop.h"
#include "mining/frequent_itemsets.h"

namespace apriori::mining {

// The registry's entries: the byte matrix of `data`, mined by the design named.
std::unique_ptr<Miner> prepareSerial(const data::TransactionList& data, int threads);
std::unique_ptr<Miner> preparePerCandidate(const data::TransactionList& data, int threads);
std::unique_ptr<Miner> preparePerLevel(const data::TransactionList& data, int threads);
std::unique_ptr<Miner> prepareCountDistribution(const data::TransactionList& data, int threads);

// The benchmark's serial miner, then the supports counted in a separate step:
// its itemsets with their full supports, in its order; a minSupport below 1
// counts as 1.
FrequentItemsets mineSerialDesign(const data::DenseMatrix& matrix, std::int64_t minSupport);
// The benchmark's parallel miner unchanged, then the same support step.
FrequentItemsets minePerCandidate(const data::DenseMatrix& matrix, std::int64_t minSupport,
                                  int threads);

// The counting of the level-wise dense designs over `matrix` (which must
// outlive it), for mineLevelWise.
// Per-level: chunks of candidates go to the threads, each candidate counted
// by one thread over every row.
std::unique_ptr<LevelCounting> perLevelCounting(const data::DenseMatrix& matrix);
// Count distribution: each thread counts every candidate of a level over its
// own blocks of rows; the per-thread arrays are added. Level 1 counts each of
// numItems items, so processes that hold parts of one file must share numItems.
std::unique_ptr<LevelCounting> countDistributionCounting(const data::DenseMatrix& matrix);

}  // namespace apriori::mining
