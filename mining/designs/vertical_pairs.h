// Level 2 of the vertical design: the supports of the pairs of frequent
// items, counted one of two ways, in memory that grows with the frequent
// items f and the transactions, not with the f(f-1)/2 pairs once they are
// many.
//
// - rows: each transaction's frequent items as ranks, ascending
//   (vertical_rows.h). With few items (up to 2^20 pairs, 4 MB of counts)
//   every pair of each row, row after row, into a triangle of counts a
//   thread: the rows are read in order and the triangle stays in the cache.
//   With more, one first item i at a time: every transaction that holds i
//   adds one to count[j] for each item j after i in it; the counts are f
//   numbers a thread (they stay in the cache, where a triangle of all pairs
//   would not even fit in memory) and only those touched are read and
//   cleared. Either way a few steps per occurrence of a frequent item plus
//   one increment per pair inside a transaction: cheap on sparse data, where
//   transactions are short. The same method on any thread count.
// - intersection: |set(i) AND set(j)| for every pair, a bitset AND over N / 64
//   words or a walk over a tid list: cheap on dense data with few items.
//
// The choice (vertical_choose.cpp) compares the estimated nanoseconds of
// both, and holds for the later levels too (short rows stay short). The pairs
// inside transactions are estimated as if items were independent,
// ((sum c)^2 - sum c^2) / 2N over the frequent items' counts c; the
// intersections from the forms of the sets (words of bitset pairs, tids
// probed in a bitset or merged).
//
// Several processes sum their pair counts row by row of the triangle (rows
// i < j in rank order), in bands of consecutive first items whose counts fill
// at most VerticalOptions::bandPairs numbers (32 MB by default); every
// process forms the same bands from f, and counts one first item at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mining/designs/level_loop.h"
#include "mining/designs/vertical_layout.h"
#include "mining/designs/vertical_options.h"
#include "mining/designs/vertical_rows.h"

namespace apriori::mining::vertical_detail {

struct PairCosts {
  double rows = 0;          // estimated nanoseconds
  double intersection = 0;  // estimated nanoseconds
};

// `frequent`: the frequent items ascending (their ranks are the pair indices).
PairCosts estimatePairCosts(const VerticalLayout& layout, std::span<const int> frequent);
// Rows or intersection; intersection when the rows would not fit 2^32 positions.
VerticalMethod chooseMethod(const VerticalLayout& layout, std::span<const int> frequent);

// True when level 2 walks the transactions of each first item (so the rows
// need their tails): many frequent items, or sums over processes.
bool pairsWalkTails(std::size_t f, const LevelRun& run);

// The bands for f frequent items: band b holds the first items
// [bounds[b], bounds[b + 1]), at most `most` pairs unless one item has more.
std::vector<std::size_t> pairBands(std::size_t f, std::size_t most);

// Fills `pairs` (size 2, lexicographic) with the pairs of the frequent items
// `items` (level 1, on summed counts) whose support reaches the run's
// minimum, counted from `rows` (the rows of those items) or, when null, by
// intersection, and summed over the processes in bands of at most
// `bandPairs` counts. False when stopped.
bool countPairs(const FrequentRows* rows, const VerticalLayout& layout, const FrequentLevel& items,
                const LevelRun& run, std::size_t bandPairs, FrequentLevel& pairs);

}  // namespace apriori::mining::vertical_detail
