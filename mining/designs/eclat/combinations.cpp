/*
 * Turns a prefix and its perfect extensions into itemsets, either by a depth-first walk over the
 * subsets or as one full set. The walk keeps its arguments in members, so an object runs one
 * enumeration at a time, with the caller's vector as its stack. That vector gets its old length
 * back, also when the receiver throws.
 */
#include "mining/designs/eclat/combinations.h"

#include <algorithm>
#include <limits>

namespace apriori::mining {

namespace {

// Itemsets delivered between two looks at stopRequested(): a few ms at most.
constexpr std::uint32_t kPollEvery = 1u << 14;

}  // namespace

void CombinationOutput::all(std::vector<int>& itemset, std::span<const int> perfect,
                            std::int64_t support, ItemsetReceiver::Part& part) {
  // Even with all the perfect items added, the minimum size is out of reach.
  if (itemset.size() + perfect.size() < sizes_.min) return;
  itemset_ = &itemset;
  perfect_ = perfect;
  support_ = support;
  part_ = &part;
  stopped_ = false;
  const std::size_t size = itemset.size();
  try {
    extend(0);
  } catch (...) {
    itemset.resize(size);
    throw;
  }
}

// itemset_ holds the prefix and the chosen perfect items; the next ones
// come from perfect_[from...].
void CombinationOutput::extend(std::size_t from) {
  std::vector<int>& itemset = *itemset_;
  const std::size_t size = itemset.size();
  if (size >= sizes_.min) {
    part_->add(itemset, support_);
    if (++sincePoll_ >= kPollEvery) {
      // The count runs on from call to call, so a run of small nodes reaches a poll too.
      sincePoll_ = 0;
      stopped_ = out_.stopRequested();
    }
  }
  if (size >= sizes_.max) return;
  const std::size_t m = perfect_.size();
  // With min 3, a prefix of 1 item and m = 3, k = 0 and 1 go on, and k = 2 breaks, as 1 + 3 - 2 =
  // 2.
  for (std::size_t k = from; k < m && !stopped_; ++k) {
    // Taking perfect_[k] leaves m - k - 1 more to reach the minimum with.
    if (size + m - k < sizes_.min) break;
    itemset.push_back(itemOfRank_[static_cast<std::size_t>(perfect_[k])]);
    extend(k + 1);
    itemset.pop_back();
  }
}

void CombinationOutput::whole(std::vector<int>& itemset, std::span<const int> perfect,
                              std::int64_t support, ItemsetReceiver::Part& part) {
  const std::size_t size = itemset.size() + perfect.size();
  if (size < sizes_.min || size > sizes_.max) return;
  const std::size_t prefix = itemset.size();
  for (int rank : perfect) itemset.push_back(itemOfRank_[static_cast<std::size_t>(rank)]);
  try {
    part.add(itemset, support);
  } catch (...) {
    itemset.resize(prefix);
    throw;
  }
  itemset.resize(prefix);
}

SizeRange sizeRangeOf(const MineParams& params) {
  SizeRange sizes;
  sizes.min = static_cast<std::size_t>(std::max(1, params.minSize));
  sizes.max = params.maxSize > 0 ? static_cast<std::size_t>(params.maxSize)
                                 : std::numeric_limits<std::size_t>::max();
  return sizes;
}

}  // namespace apriori::mining
