// What the layout and reduction tests of eclat share: skewed sparse rows,
// their items in all, and the bound for threads lowered so that data of a
// few hundred thousand items takes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/mining/designs/design_test_support.h"

namespace eclat_layout_test {

using design_test::Rows;

// The bound from which the layout and the root take threads, lowered so
// that data of a few hundred thousand items runs them (kParallelCells, the
// real one, is 4 million: one test runs just above it).
inline constexpr std::size_t kCells = std::size_t{1} << 16;

// Rows of about `length` items of [0, items), popular items far more often
// (weight 1 / (i + 1)), and every 97th row `longRow` items long.
inline Rows skewedRows(std::uint32_t seed, int rows, int items, int length, int longRow = 0) {
  std::mt19937 rng(seed);
  std::vector<double> weights(static_cast<std::size_t>(items));
  for (int i = 0; i < items; ++i) weights[static_cast<std::size_t>(i)] = 1.0 / (i + 1);
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::uniform_int_distribution<int> size(1, 2 * length - 1);
  Rows out(static_cast<std::size_t>(rows));
  for (int t = 0; t < rows; ++t) {
    const int n = longRow > 0 && t % 97 == 0 ? longRow : size(rng);
    for (int k = 0; k < n; ++k) out[static_cast<std::size_t>(t)].push_back(pick(rng));
  }
  return out;
}

// Items in all once each row's repeats are gone, as the layout counts them.
inline std::size_t cellsOf(const Rows& rows) {
  std::size_t cells = 0;
  for (std::vector<int> row : rows) {
    std::sort(row.begin(), row.end());
    cells += static_cast<std::size_t>(std::unique(row.begin(), row.end()) - row.begin());
  }
  return cells;
}

}  // namespace eclat_layout_test
