#include "mining/designs/dense_designs.h"

#include <stdexcept>

// Placeholder until the dense designs land.
std::size_t DenseLayout::bytes() const { return 0; }
std::unique_ptr<Layout> buildDenseLayout(const TransactionList& data, int) {
  return std::make_unique<DenseLayout>(DenseMatrix::fromList(data));
}
FrequentItemsets mineSerialLayout(const Layout&, std::int64_t, int, const CountSum*) {
  throw std::logic_error("not built yet");
}
FrequentItemsets minePerCandidateLayout(const Layout&, std::int64_t, int, const CountSum*) {
  throw std::logic_error("not built yet");
}
FrequentItemsets minePerLevelLayout(const Layout&, std::int64_t, int, const CountSum*) {
  throw std::logic_error("not built yet");
}
FrequentItemsets mineCountDistributionLayout(const Layout&, std::int64_t, int, const CountSum*) {
  throw std::logic_error("not built yet");
}
