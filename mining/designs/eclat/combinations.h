// How a node of the eclat search delivers its itemsets: the prefix P (its
// items from the root down) combined with the perfect extensions S of P,
// items in every transaction of P, which are never searched as branches.
//
// Target all: P + T for every subset T of S, all with the support of P,
// enumerated depth first over S in its order: P, P s1, P s1 s2, ..., P s2,
// P s2 s3, ... Each itemset differs from the one before by its last items
// only, so a writer that reuses the text of the shared prefix writes about
// one item per itemset. Sizes outside [minSize, maxSize] are skipped, and
// the enumeration never goes past maxSize nor into branches that cannot
// reach minSize.
// Targets closed and maximal: the one itemset P + S (the search decides
// whether it is one).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "mining/itemset_receiver.h"
#include "mining/miner.h"

namespace apriori::mining {

struct SizeRange {
  std::size_t min = 1;  // at least 1: the empty itemset is never delivered
  std::size_t max = 0;  // at least min
};

// The sizes `params` ask for: minSize at least 1, maxSize 0 for no bound.
SizeRange sizeRangeOf(const MineParams& params);

class CombinationOutput {
 public:
  CombinationOutput(std::span<const int> itemOfRank, SizeRange sizes, const ItemsetReceiver& out)
      : itemOfRank_(itemOfRank), sizes_(sizes), out_(out) {}

  // Delivers itemset + T for every subset T of `perfect` (ranks) into
  // `part`; `itemset` (the prefix's item numbers) is as before on return.
  // Stops early when a stop is requested.
  void all(std::vector<int>& itemset, std::span<const int> perfect, std::int64_t support,
           ItemsetReceiver::Part& part);
  // Delivers itemset + every item of `perfect`, when its size is in range.
  void whole(std::vector<int>& itemset, std::span<const int> perfect, std::int64_t support,
             ItemsetReceiver::Part& part);
  // A node's itemsets for `target`: all(), or whole() when the target is
  // closed, or maximal and the node is `leaf` (nothing is frequent with it).
  // Inline, so that the callers call all() and whole() themselves, as the
  // hot loop of extend() wants them compiled.
  void node(Target target, bool leaf, std::vector<int>& itemset, std::span<const int> perfect,
            std::int64_t support, ItemsetReceiver::Part& part) {
    switch (target) {
      case Target::all:
        all(itemset, perfect, support, part);
        return;
      case Target::closed:
        whole(itemset, perfect, support, part);
        return;
      case Target::maximal:
        if (leaf) whole(itemset, perfect, support, part);
        return;
    }
  }

 private:
  void extend(std::size_t from);

  std::span<const int> itemOfRank_;
  SizeRange sizes_;
  const ItemsetReceiver& out_;
  // The enumeration in progress.
  std::vector<int>* itemset_ = nullptr;
  std::span<const int> perfect_;
  std::int64_t support_ = 0;
  ItemsetReceiver::Part* part_ = nullptr;
  std::uint32_t sincePoll_ = 0;
  bool stopped_ = false;
};

}  // namespace apriori::mining
