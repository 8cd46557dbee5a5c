// The benchmark's own parallel miner as a design, unchanged: one region per
// column and per candidate, rows handed out one at a time.
#include "containers/itemset_store.h"
#include "mining/designs/dense_counting.h"
#include "mining/designs/dense_designs.h"
#include "mining/parallel.h"
#include "mining/parallel_miner.h"

namespace apriori::mining {

FrequentItemsets minePerCandidate(const data::DenseMatrix& matrix, std::int64_t minSupport,
                                  int threads) {
  containers::ItemsetStore store;
  mineParallel(matrix.rows(), matrix.dims(), supportForMiner(minSupport), store, teamSize(threads));
  // Its store keeps no counts; they are counted the same way as the serial design's.
  return withSupports(matrix, store);
}

}  // namespace apriori::mining
