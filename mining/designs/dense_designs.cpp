// The registry's entries of the dense designs: the byte matrix, mined by one
// of the plain functions of dense_designs.h.
#include "mining/designs/dense_designs.h"

#include "mining/designs/level_delivery.h"

namespace {

using MineFunction = FrequentItemsets (*)(const DenseMatrix&, const MineParams&);

class DenseMiner : public Miner {
 public:
  DenseMiner(const TransactionList& data, MineFunction mine)
      : matrix_(DenseMatrix::fromList(data)), mine_(mine) {}

  std::size_t bytes() const override {
    const MatrixDims& dims = matrix_.dims();
    const auto rows = static_cast<std::size_t>(dims.numTransactions);
    return rows * (static_cast<std::size_t>(dims.numItems) + sizeof(unsigned char*));
  }
  void mine(const MineParams& params, ItemsetReceiver& out) override {
    deliverLevels(mine_(matrix_, params), params, out);
  }

 private:
  DenseMatrix matrix_;
  MineFunction mine_;
};

}  // namespace

std::unique_ptr<Miner> prepareSerial(const TransactionList& data, int) {
  return std::make_unique<DenseMiner>(data, [](const DenseMatrix& m, const MineParams& p) {
    return mineSerialDesign(m, p.minSupport);
  });
}

std::unique_ptr<Miner> preparePerCandidate(const TransactionList& data, int) {
  return std::make_unique<DenseMiner>(data, [](const DenseMatrix& m, const MineParams& p) {
    return minePerCandidate(m, p.minSupport, p.threads);
  });
}

std::unique_ptr<Miner> preparePerLevel(const TransactionList& data, int) {
  return std::make_unique<DenseMiner>(data, [](const DenseMatrix& m, const MineParams& p) {
    return minePerLevel(m, p.minSupport, p.threads);
  });
}

std::unique_ptr<Miner> prepareCountDistribution(const TransactionList& data, int) {
  return std::make_unique<DenseMiner>(data, [](const DenseMatrix& m, const MineParams& p) {
    return mineCountDistribution(m, p.minSupport, p.threads, p.sum);
  });
}
