// The byte matrix as a layout, and the registry's entry points of the dense designs.
#include "mining/designs/dense_designs.h"

#include <stdexcept>

std::size_t DenseLayout::bytes() const {
  const MatrixDims& dims = matrix_.dims();
  const auto rows = static_cast<std::size_t>(dims.numTransactions);
  return rows * (static_cast<std::size_t>(dims.numItems) + sizeof(unsigned char*));
}

std::unique_ptr<Layout> buildDenseLayout(const TransactionList& data, int) {
  return std::make_unique<DenseLayout>(DenseMatrix::fromList(data));
}

namespace {

const DenseMatrix& matrixOf(const Layout& layout) {
  const auto* dense = dynamic_cast<const DenseLayout*>(&layout);
  if (dense == nullptr) throw std::invalid_argument("a dense design needs the byte matrix layout");
  return dense->matrix();
}

}  // namespace

FrequentItemsets mineSerialLayout(const Layout& layout, std::int64_t minSupport, int,
                                  const CountSum*) {
  return mineSerialDesign(matrixOf(layout), minSupport);
}

FrequentItemsets minePerCandidateLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                        const CountSum*) {
  return minePerCandidate(matrixOf(layout), minSupport, threads);
}

FrequentItemsets minePerLevelLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                    const CountSum*) {
  return minePerLevel(matrixOf(layout), minSupport, threads);
}

FrequentItemsets mineCountDistributionLayout(const Layout& layout, std::int64_t minSupport,
                                             int threads, const CountSum* sum) {
  return mineCountDistribution(matrixOf(layout), minSupport, threads, sum);
}
