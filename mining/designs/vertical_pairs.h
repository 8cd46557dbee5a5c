// Level 2 of the vertical design: the supports of every pair of frequent
// items, counted one of two ways.
//
// - triangle: each transaction's frequent items (rebuilt as rows of ranks from
//   the frequent items' sets), every pair of them added to a triangular
//   array (one private array a thread, added up at the end). Costs a few
//   steps per occurrence of a frequent item plus one increment per pair
//   inside a transaction: cheap on sparse data, where transactions are short.
// - intersection: |set(i) AND set(j)| for every pair, a bitset AND over N / 64
//   words or a walk over a tid list: cheap on dense data with few items.
//
// The choice compares the estimated nanoseconds of both. The pairs inside
// transactions are estimated as if items were independent,
// ((sum c)^2 - sum c^2) / 2N over the frequent items' counts c; the
// intersections from the forms of the sets (words of bitset pairs, tids
// probed in a bitset or merged). The triangle is taken only while the
// threads' arrays stay under 256 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "mining/designs/vertical.h"

namespace vertical_detail {

// Index of the pair (i, j), i < j < f, in the triangle stored row by row.
inline std::size_t pairIndex(std::size_t i, std::size_t j, std::size_t f) {
  return i * (2 * f - i - 1) / 2 + (j - i - 1);
}

struct PairCosts {
  double triangle = 0;      // estimated nanoseconds
  double intersection = 0;  // estimated nanoseconds
  bool triangleFits = true;
};

// `frequent`: the frequent items ascending (their ranks are the pair indices).
PairCosts estimatePairCosts(const VerticalLayout& layout, std::span<const int> frequent,
                            int threads);
PairCounting choosePairCounting(const VerticalLayout& layout, std::span<const int> frequent,
                                int threads);

// Fills counts[pairIndex(i, j, f)] with the support of {frequent[i], frequent[j]}
// among this layout's transactions.
void countPairs(PairCounting method, const VerticalLayout& layout, std::span<const int> frequent,
                int threads, std::span<std::uint32_t> counts);

}  // namespace vertical_detail
