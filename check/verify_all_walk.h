// The walk of the check of every frequent itemset: the prefix tree of the
// reported itemsets, depth first from the singles and from each orphan
// (verify_all.cpp), counting each child and each join not reported, or
// naming the subsets that are not reported; a frame's children started and
// a child's subsets looked up in verify_all_frames.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/verify_context.h"
#include "check/verify_levels.h"
#include "check/verify_targets.h"
#include "check/verify_tids.h"

namespace apriori::check {

class AllWalk {
  // What a count is for: reported itemset `index` of size `k` (item < 0), or
  // the join of itemset `index` of size `k` and `item`.
  struct CountTag {
    std::uint32_t k;
    int item;
    std::size_t index;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 public:
  // Counts every reported itemset and every join, or (`subsets`) names each
  // subset of a reported itemset that is not reported.
  AllWalk(const CheckContext& context, const TidIndex& tids, const LevelLinks& links, bool subsets);

  AllFigures run();

 private:
  // A run of itemsets of one size, walked forward.
  struct Range {
    std::size_t cursor = 0;
    std::size_t end = 0;
    bool present = false;
  };
  struct Frame {
    std::size_t k = 0;      // the itemset's size
    std::size_t index = 0;  // its position among the itemsets of size k
    TidSet tid;             // counting only
    Range siblings;         // the itemsets after it with its prefix
    // Naming subsets only: ranges[j] (j < k - 1) holds the children of the
    // itemset without its item j, among which its children's subsets are.
    std::vector<Range> ranges;
    std::size_t child = 0;  // the next child, in size k + 1
    std::size_t childEnd = 0;
    // Counting only: the counts of its children and joins, in item order.
    std::vector<int> items;
    std::vector<std::int64_t> counts;
    std::size_t next = 0;
  };

  Frame& frameAt(std::size_t depth) {
    depth_ = depth;
    return frames_[depth];
  }

  void startChildren(Frame& frame);

  Range childrenOf(std::size_t k, std::size_t at) const {
    return Range{links_.firstChild(k, at), links_.childEnd(k, at), true};
  }

  // The position of single item `item` among the reported ones, or kNone.
  std::size_t singleAt(int item) const {
    const auto at = static_cast<std::size_t>(item);
    return at < singleAt_.size() && singleAt_[at] != kNoSingle ? singleAt_[at] : kNone;
  }

  // The last item of the itemset at `cursor` in size k.
  int lastItem(std::size_t k, std::size_t cursor) const { return levels_[k].item(cursor, k - 1); }

  // Moves a range past the itemset whose last item is `item`: its position,
  // or kNone when there is none.
  std::size_t seek(Range& range, std::size_t k, int item) const {
    if (!range.present) return kNone;
    const containers::ItemsetTable::Level& level = levels_[k];
    while (range.cursor < range.end && level.item(range.cursor, k - 1) < item) ++range.cursor;
    if (range.cursor < range.end && level.item(range.cursor, k - 1) == item) return range.cursor++;
    return kNone;
  }

  // Walks the subtree below the frames on the stack.
  void walk();

  // Handles the next child or unreported join of the frame's itemset; false
  // when there is none left.
  bool step(Frame& frame);

  // Counts child x = P + b; a frame for it when it has children or joins.
  bool count(Frame& frame, std::size_t x, int b, std::size_t sibling);

  // Finds the subsets of child x = P + b (size k + 1) without one of P's
  // items, naming each one not reported; a frame for it when it has children.
  bool nameSubsets(Frame& frame, std::size_t x, int b, std::size_t sibling);

  // The position of itemset x of size k without its item j, or kNone.
  std::size_t lookUpWithout(std::size_t k, std::size_t x, std::size_t j);

  void subsetMissing(std::size_t k, std::size_t x, std::size_t j);

  // An itemset whose prefix is not reported: its transactions are found from
  // scratch (its subsets looked up), and the walk goes on below it.
  void walkOrphan(std::size_t k, std::size_t i);

  void judge(const CountTag& tag, std::int64_t count);

  const CheckContext& c_;
  const containers::ItemsetTable& table_;
  const LevelLinks& links_;
  const TidIndex& tids_;
  bool subsets_;
  CountBuffer<CountTag> buffer_;
  std::vector<Frame> frames_;
  std::vector<containers::ItemsetTable::Level> levels_;
  std::size_t depth_ = 0;
  std::vector<Range> ranges_;
  TidScratch scratch_;
  std::vector<int> items_;
  std::int64_t reportedPairJoins_ = 0;
  // Item -> its position among the reported singles.
  static constexpr std::uint32_t kNoSingle = static_cast<std::uint32_t>(-1);
  std::vector<std::uint32_t> singleAt_;
  AllFigures figures_;
};

}  // namespace apriori::check
