// The designs that mine the dense byte matrix: the benchmark's serial and
// per-candidate miners, per-level and count-distribution.
#pragma once

#include <cstdint>
#include <memory>

#include "data/dense_matrix.h"
#include "mining/designs/design.h"

// The byte matrix as a design layout.
class DenseLayout : public Layout {
 public:
  explicit DenseLayout(DenseMatrix matrix) : matrix_(std::move(matrix)) {}
  const DenseMatrix& matrix() const { return matrix_; }
  std::size_t bytes() const override;

 private:
  DenseMatrix matrix_;
};

std::unique_ptr<Layout> buildDenseLayout(const TransactionList& data, int threads);

// Plain functions, one per design.
FrequentItemsets mineSerialDesign(const DenseMatrix& matrix, std::int64_t minSupport);
FrequentItemsets minePerCandidate(const DenseMatrix& matrix, std::int64_t minSupport, int threads);
FrequentItemsets minePerLevel(const DenseMatrix& matrix, std::int64_t minSupport, int threads);
// Each thread counts every candidate of a level over its own block of rows;
// the per-thread arrays are added, then `sum` (when given) adds the arrays of
// the other processes.
FrequentItemsets mineCountDistribution(const DenseMatrix& matrix, std::int64_t minSupport,
                                       int threads, const CountSum* sum = nullptr);

// The same, in the registry's shape (the layout must be a DenseLayout).
FrequentItemsets mineSerialLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                  const CountSum* sum);
FrequentItemsets minePerCandidateLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                        const CountSum* sum);
FrequentItemsets minePerLevelLayout(const Layout& layout, std::int64_t minSupport, int threads,
                                    const CountSum* sum);
FrequentItemsets mineCountDistributionLayout(const Layout& layout, std::int64_t minSupport,
                                             int threads, const CountSum* sum);
