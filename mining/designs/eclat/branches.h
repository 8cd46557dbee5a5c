// A look below the root's branches before any of them is searched, for
// processes that cut one search into units (EclatData::recordEach): when
// one branch holds far more than its share of the work, its children, and
// theirs, can be units of their own (EclatUnit). Every process builds the
// same root, so every process sees the same classes here and cuts alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "mining/designs/eclat/sets.h"
#include "mining/miner.h"

namespace apriori::mining {

// A piece of the output of one search: the root's branches [begin, end)
// (branch 0 the root's own itemsets, branch k its child k - 1), or, when
// `path` is not empty, the children [begin, end) of the node it leads to,
// that node's own itemsets first when `withNode`. path[0] is a branch
// number (from 1), each later step a child's index among its parent's
// children (from 0). The nodes above the last one are only walked through.
struct EclatUnit {
  std::vector<int> path;
  int begin = 0;
  int end = 0;
  bool withNode = false;
};

class EclatBranches {
 public:
  // `root` the search's root class, of `transactions`; the rest as the
  // search builds classes.
  EclatBranches(const EclatClass& root, int numRanks, std::uint32_t transactions,
                std::uint32_t minSupport, Target target, std::size_t maxSize, const FormRule& rule);

  // True when the root's children are cheap to look at (bitsets or
  // diffsets: a few words an entry); tid lists would scan their rows,
  // much of the search itself.
  bool cheap() const;

  // The estimated cost of each child of the node `path` leads to (as
  // EclatUnit::path; empty: the root's branches), in the search's order:
  // the nodes of its subtree, its entries taken as independent; where the
  // node's class is bitsets or diffsets, from each child's own class, one
  // level further. Empty when the node has no children to search (none
  // frequent, below maxSize, or a branch closed and maximal skip).
  std::vector<double> childCosts(std::span<const int> path) const;

 private:
  const EclatClass& root_;
  std::uint32_t transactions_;
  std::uint32_t minSupport_;
  Target target_;
  std::size_t maxSize_;
  FormRule rule_;
  mutable Workspace ws_;
};

}  // namespace apriori::mining
