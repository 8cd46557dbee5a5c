// The benchmark's serial miner as a design: its itemsets, then their supports.
#include "containers/itemset_store.h"
#include "mining/designs/dense_counting.h"
#include "mining/designs/dense_designs.h"
#include "mining/serial_miner.h"

namespace apriori::mining {

FrequentItemsets mineSerialDesign(const data::DenseMatrix& matrix, std::int64_t minSupport) {
  containers::ItemsetStore store;
  mineSerial(matrix.rows(), matrix.dims(), supportForMiner(minSupport), store);
  // The miner stops a count once it reaches the support; the full counts come apart.
  return withSupports(matrix, store);
}

}  // namespace apriori::mining
