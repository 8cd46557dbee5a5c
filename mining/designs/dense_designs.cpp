// The registry's entries of the dense designs: the byte matrix, mined whole
// by a benchmark miner or level by level through the shared level loop.
#include "mining/designs/dense_designs.h"

#include "mining/designs/level_delivery.h"

namespace apriori::mining {

namespace {

// Builds the matrix once in the constructor and keeps it for the miner's lifetime, so repeated
// mine calls skip the conversion.
class MatrixMiner : public Miner {
 public:
  explicit MatrixMiner(const data::TransactionList& data)
      : matrix_(data::DenseMatrix::fromList(data)) {}

  std::size_t bytes() const override {
    const data::MatrixDims& dims = matrix_.dims();
    const auto rows = static_cast<std::size_t>(dims.numTransactions);
    // One byte per cell plus one row pointer per row: with 8-byte pointers, 1000 rows of 50 items
    // give 1000 * 58 = 58000. The factors are widened first because the product can pass the int
    // range.
    return rows * (static_cast<std::size_t>(dims.numItems) + sizeof(unsigned char*));
  }

 protected:
  data::DenseMatrix matrix_;
};

// A benchmark miner: the whole result, then delivered level by level.
using WholeMining = FrequentItemsets (*)(const data::DenseMatrix&, const MineParams&);

class WholeResultMiner : public MatrixMiner {
 public:
  WholeResultMiner(const data::TransactionList& data, WholeMining mine)
      : MatrixMiner(data), mine_(mine) {}
  // Nothing reaches `out` until mine_ has returned, so the full result is held in memory at once.
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    deliverLevels(mine_(matrix_, params), params, out);
  }

 private:
  WholeMining mine_;
};

using Counting = std::unique_ptr<LevelCounting> (*)(const data::DenseMatrix&);

class LevelWiseMiner : public MatrixMiner {
 public:
  LevelWiseMiner(const data::TransactionList& data, Counting counting)
      : MatrixMiner(data), counting_(counting) {}
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    // Made anew for each call. It refers to matrix_, which outlives it because the base class owns
    // the matrix.
    const std::unique_ptr<LevelCounting> counting = counting_(matrix_);
    mineLevelWise(*counting, params, out);
  }

 private:
  Counting counting_;
};

}  // namespace

std::unique_ptr<Miner> prepareSerial(const data::TransactionList& data, int) {
  // The lambda must stay without captures, since only then does it convert to the plain function
  // pointer WholeMining.
  return std::make_unique<WholeResultMiner>(data,
                                            [](const data::DenseMatrix& m, const MineParams& p) {
                                              return mineSerialDesign(m, p.minSupport);
                                            });
}

std::unique_ptr<Miner> preparePerCandidate(const data::TransactionList& data, int) {
  return std::make_unique<WholeResultMiner>(data,
                                            [](const data::DenseMatrix& m, const MineParams& p) {
                                              // The thread count comes from the parameters of each
                                              // mine call; the one given to the prepare function
                                              // is ignored.
                                              return minePerCandidate(m, p.minSupport, p.threads);
                                            });
}

std::unique_ptr<Miner> preparePerLevel(const data::TransactionList& data, int) {
  return std::make_unique<LevelWiseMiner>(data, perLevelCounting);
}

std::unique_ptr<Miner> prepareCountDistribution(const data::TransactionList& data, int) {
  return std::make_unique<LevelWiseMiner>(data, countDistributionCounting);
}

}  // namespace apriori::mining
