// What the eclat search starts from, built at mine() once the support is
// known: the root class (the frequent items in the form the rule chose) and,
// for a tid-list root of few items, the support of every pair. Both run on
// the mining's threads when the data is large (layout.h's bound, here
// on the steps of the work);
// their results are the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mining/designs/eclat/layout.h"
#include "mining/designs/eclat/sets.h"

// The transactions as the root sees them.
struct RootData {
  int numTransactions = 0;
  std::span<const std::size_t> rowStart;  // row t: rowRanks[rowStart[t], rowStart[t + 1])
  std::span<const int> rowRanks;          // each row's item ranks, descending
  std::span<const std::size_t> tidStart;  // rank r: tids[tidStart[r], tidStart[r + 1])
  std::span<const std::uint32_t> tids;
};

// Pairs of root entries counted in one pass when there are at most this many
// (16 MB of counts).
inline constexpr std::size_t kMaxPairCounts = std::size_t{1} << 22;

// The support of every pair of ranks in [first, end): the triangle
// EclatClass::pairCounts reads. One thread counts them in one pass over the
// rows; several split the triangle by its lower rank, each rank's pairs
// counted from its own rows (every count written by one thread).
std::vector<std::uint32_t> countPairs(const RootData& data, int first, int end, int threads = 1,
                                      std::size_t parallelCells = kParallelCells);

// The root class: the items of ranks [first, end) in `form`. Tid lists and
// rows are used in place; the other forms are built in `arena`, on
// `threads` threads.
EclatClass buildRoot(const RootData& data, int first, int end, EclatForm form, Arena& arena,
                     int threads = 1, std::size_t parallelCells = kParallelCells);
