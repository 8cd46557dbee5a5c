// The Apriori join and prune over one level held flat and sorted.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vertical_detail {

// A candidate of level k + 1: the join of itemsets a < b of level k (indices
// into the level) that share their first k - 1 items.
struct Candidate {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
};

// Joins the k-itemsets of `items` (k >= 2, itemset i at [i * k, (i + 1) * k),
// lexicographic) and keeps a join only when every one of its k-subsets is in
// the level. The result is in lexicographic order of the candidates.
//
// The subsets a candidate P + x + y (parents P + x and P + y) must have are
// (P - p) + x + y for each item p of P: the itemsets of the group whose first
// k - 1 items are (P - p) + x, holding y as last item. That group depends on the
// parent P + x alone, so each parent looks up k - 1 groups once and keeps the
// y's found in all of them: one merge of sorted last items per group, not one
// search per candidate and subset.
std::vector<Candidate> joinAndPrune(std::span<const int> items, int k, int threads);

}  // namespace vertical_detail
