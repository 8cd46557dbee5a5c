// The walk of the check of the maximal itemsets: the reported itemsets in
// blocks, their supports and extensions counted, each one then covering its
// subsets (verify_maximal_covers.cpp); then the search for a frequent
// itemset that no reported one covers (verify_maximal.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "check/verify_targets.h"
#include "check/verify_walk.h"

namespace apriori::check {

class MaximalWalk : TargetWalk {
 public:
  MaximalWalk(const CheckContext& context, const TidIndex& tids) : TargetWalk(context, tids) {
    order_ = frequent_;
    std::ranges::stable_sort(order_,
                             [&](int a, int b) { return c_.itemCount(a) < c_.itemCount(b); });
    rank_.assign(static_cast<std::size_t>(std::max(c_.data.numItems, 0)), -1);
    for (std::size_t r = 0; r < order_.size(); ++r) {
      rank_[static_cast<std::size_t>(order_[r])] = static_cast<int>(r);
    }
    coverStart_.push_back(0);
    coversOf_.resize(order_.size());
  }

  MaximalFigures run();

 private:
  struct Ref {
    std::size_t k;
    std::size_t index;
  };
  struct Node {
    std::vector<int> items;  // the itemset, any order
    TidSet tid;
    std::int64_t support = 0;
    std::vector<int> tail;  // ranks of its frequent extensions, ascending
    std::vector<std::int64_t> tailSupport;
    std::size_t next = 0;
    std::vector<std::uint32_t> covers;  // reported frequent itemsets holding it
  };

  // Counts a block holds for each reported itemset: its support, and with
  // several processes one per frequent item (a process alone keeps only its
  // frequent extensions, in extensions_).
  std::size_t width() const { return summed_ ? frequent_.size() + 1 : 1; }

  // The frequent items at least minSupport times in `tid`, into `out`.
  void extensionsIn(const TidSet& tid, std::vector<ItemCount>& out);

  // Support and one-item extensions of each reported itemset of the block.
  void countBlock();

  void addCover(std::span<const int> items);
  std::span<const int> cover(std::uint32_t m) const {
    return {coverRanks_.data() + coverStart_[m], coverStart_[m + 1] - coverStart_[m]};
  }
  bool holds(std::uint32_t m, int rank) const { return std::ranges::binary_search(cover(m), rank); }
  bool holdsAll(std::uint32_t m, std::span<const int> ranks) const {
    return std::ranges::includes(cover(m), ranks);
  }

  // Counts the candidates (ranks) with the node, keeps the frequent ones as
  // its tail and moves those in all of its transactions into it.
  void expand(Node& node, std::span<const int> candidates);

  void search();

  // Decides a node just expanded: false when nothing below it needs a
  // search (covered, or found uncovered and named).
  bool settle(std::vector<Node>& stack, std::size_t depth);

  // A frequent itemset within no reported one: adds frequent items until
  // none is left, names the maximal itemset found, and lets it cover.
  void growAndName(std::vector<Node>& stack, std::size_t depth);

  std::vector<int> order_;  // the frequent items by ascending support
  std::vector<int> rank_;   // item -> position in order_, -1 when infrequent
  std::vector<Ref> block_;
  std::vector<int> coverRanks_;  // each cover's ranks, ascending
  std::vector<std::size_t> coverStart_;
  std::vector<int> candidateItems_;
  std::vector<std::int64_t> dense_;                   // scratch of extensionsIn
  std::vector<std::vector<std::uint32_t>> coversOf_;  // by rank: the covers holding it
  std::vector<std::vector<int>> partners_;            // by rank: later ranks of its frequent pairs
  MaximalFigures figures_;
};

}  // namespace apriori::check
