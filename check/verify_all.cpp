// The check of a result that claims every frequent itemset (verify.h,
// invariants 3 to 6), or every one up to a maximum size (no join beyond it
// is counted): a depth-first walk over the prefix tree of the
// reported itemsets. At an itemset P the walk holds the transactions of P;
// each child P + b (a reported itemset) and each join P + b not reported (b
// the last item of a sibling of P: an itemset with the same prefix) is
// counted, all of P's at once: by one intersection each, or by one walk over
// P's transactions when there are many (the joins of sparse data).
//
// The closure (invariant 4) follows from the others: a reported itemset
// with a true support of at least the minimum is frequent, so are its
// subsets, and completeness finds any frequent itemset not reported. So the
// subsets are only searched, to name them, when some other check failed: a
// second walk finds the subsets of P + b by cursors that move forward only,
// through the children of the subsets of P.
#include <algorithm>

#include "check/verify_targets.h"
#include "check/verify_tids.h"

namespace {

// What a count is for: reported itemset `index` of size `k` (item < 0), or
// the join of itemset `index` of size `k` and `item`.
struct CountTag {
  std::uint32_t k;
  int item;
  std::size_t index;
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

class AllWalk {
 public:
  // Counts every reported itemset and every join, or (`subsets`) names each
  // subset of a reported itemset that is not reported.
  AllWalk(const CheckContext& context, const TidIndex& tids, const LevelLinks& links, bool subsets)
      : c_(context),
        table_(context.table()),
        links_(links),
        tids_(tids),
        subsets_(subsets),
        buffer_(context.rows,
                [this](const CountTag& tag, std::int64_t count) { judge(tag, count); }),
        // A frame per size, so that the stack never moves.
        frames_(context.table().levels() + 1) {
    // Every size a walk may ask for, the empty ones included.
    for (std::size_t k = 0; k <= std::max<std::size_t>(table_.levels(), 2); ++k) {
      levels_.push_back(table_.level(k));
    }
    const ItemsetTable::Level& singles = levels_[1];
    for (std::size_t i = 0; i < singles.count; ++i) {
      const auto item = static_cast<std::size_t>(singles.item(i, 0));
      if (item >= singleAt_.size()) singleAt_.resize(item + 1, kNoSingle);
      singleAt_[item] = static_cast<std::uint32_t>(i);
    }
  }

  AllFigures run() {
    const ItemsetTable::Level& singles = levels_[1];
    if (!subsets_) c_.stage(CheckProgress::Stage::walking);
    for (std::size_t i = 0; i < singles.count; ++i) {
      if (c_.progress != nullptr && !subsets_) c_.progress->steps(i, singles.count);
      Frame& frame = frameAt(0);
      frame.k = 1;
      frame.index = i;
      frame.ranges.clear();
      // The siblings of a single item are every later one: its joins are the
      // pairs, counted from the rows, so the walk does not go through them
      // (f of them for each of f items is what made sparse data quadratic);
      // a child's second item is looked up among the singles instead.
      frame.siblings = Range{};
      if (!subsets_) {
        const int item = singles.item(i, 0);
        tids_.ofItems(std::span<const int>(&item, 1), frame.tid);
      }
      startChildren(frame);
      walk();
    }
    for (std::size_t k = 2; k < table_.levels(); ++k) {
      for (std::size_t i = 0; i < table_.count(k); ++i) {
        if (links_.orphan(k, i)) walkOrphan(k, i);
      }
    }
    buffer_.flush();
    const auto f = static_cast<std::int64_t>(singles.count);
    if (c_.upToMax(2)) figures_.unreportedJoins += f * (f - 1) / 2 - reportedPairJoins_;
    return figures_;
  }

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

  void startChildren(Frame& frame) {
    frame.child = links_.firstChild(frame.k, frame.index);
    frame.childEnd = links_.childEnd(frame.k, frame.index);
    if (subsets_) return;
    // The items step() will meet: every child's, and each sibling's that no
    // child has (pairs aside).
    frame.items.clear();
    std::size_t child = frame.child;
    std::size_t sibling = frame.siblings.present ? frame.siblings.cursor : 0;
    const std::size_t siblingEnd = frame.siblings.present ? frame.siblings.end : 0;
    const std::size_t k = frame.k;
    while (child < frame.childEnd || sibling < siblingEnd) {
      const int childItem = child < frame.childEnd ? lastItem(k + 1, child) : -1;
      const int siblingItem = sibling < siblingEnd ? lastItem(k, sibling) : -1;
      if (childItem < 0 || (siblingItem >= 0 && siblingItem < childItem)) {
        if (k >= 2 && c_.upToMax(k + 1)) frame.items.push_back(siblingItem);
        ++sibling;
        continue;
      }
      frame.items.push_back(childItem);
      ++child;
      if (siblingItem == childItem) ++sibling;
    }
    frame.counts.resize(frame.items.size());
    tids_.countEach(frame.tid, frame.items, frame.counts, scratch_);
    frame.next = 0;
  }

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
    const ItemsetTable::Level& level = levels_[k];
    while (range.cursor < range.end && level.item(range.cursor, k - 1) < item) ++range.cursor;
    if (range.cursor < range.end && level.item(range.cursor, k - 1) == item) return range.cursor++;
    return kNone;
  }

  // Walks the subtree below the frames on the stack.
  void walk() {
    for (;;) {
      if (!step(frames_[depth_])) {
        if (depth_ == 0) return;
        --depth_;
      }
    }
  }

  // Handles the next child or unreported join of the frame's itemset; false
  // when there is none left.
  bool step(Frame& frame) {
    const std::size_t k = frame.k;
    Range& siblings = frame.siblings;
    const int childItem = frame.child < frame.childEnd ? lastItem(k + 1, frame.child) : -1;
    const int siblingItem =
        siblings.present && siblings.cursor < siblings.end ? lastItem(k, siblings.cursor) : -1;
    if (childItem < 0 && siblingItem < 0) return false;
    if (childItem < 0 || (siblingItem >= 0 && siblingItem < childItem)) {
      // A join nobody reported; pairs are left to the row count of all pairs.
      ++siblings.cursor;
      if (!subsets_ && k >= 2 && c_.upToMax(k + 1)) {
        buffer_.add({static_cast<std::uint32_t>(k), siblingItem, frame.index},
                    frame.counts[frame.next++]);
        ++figures_.unreportedJoins;
      }
      return true;
    }
    const std::size_t x = frame.child++;
    const std::size_t sibling = k == 1                     ? singleAt(childItem)
                                : siblingItem == childItem ? siblings.cursor++
                                                           : kNone;
    return subsets_ ? nameSubsets(frame, x, childItem, sibling)
                    : count(frame, x, childItem, sibling);
  }

  // Counts child x = P + b; a frame for it when it has children or joins.
  bool count(Frame& frame, std::size_t x, int b, std::size_t sibling) {
    const std::size_t k = frame.k;
    if (k == 1 && sibling != kNone) ++reportedPairJoins_;
    const bool inner =
        links_.firstChild(k + 1, x) < links_.childEnd(k + 1, x) || x + 1 < frame.childEnd;
    buffer_.add({static_cast<std::uint32_t>(k + 1), -1, x}, frame.counts[frame.next++]);
    if (!inner) return true;
    Frame& child = frameAt(depth_ + 1);
    child.k = k + 1;
    child.index = x;
    child.siblings = Range{x + 1, frame.childEnd, true};
    tids_.intersect(frame.tid, b, child.tid);
    startChildren(child);
    return true;
  }

  // Finds the subsets of child x = P + b (size k + 1) without one of P's
  // items, naming each one not reported; a frame for it when it has children.
  bool nameSubsets(Frame& frame, std::size_t x, int b, std::size_t sibling) {
    const std::size_t k = frame.k;
    std::vector<Range>& next = ranges_;
    next.assign(k, Range{});
    for (std::size_t j = 0; j + 1 < k; ++j) {
      std::size_t at = seek(frame.ranges[j], k, b);
      if (at == kNone && !frame.ranges[j].present) at = lookUpWithout(k + 1, x, j);
      if (at == kNone) {
        subsetMissing(k + 1, x, j);
      } else {
        next[j] = childrenOf(k, at);
      }
    }
    if (sibling == kNone) {
      subsetMissing(k + 1, x, k - 1);
    } else {
      next[k - 1] = childrenOf(k, sibling);
    }
    if (links_.firstChild(k + 1, x) == links_.childEnd(k + 1, x)) return true;
    Frame& child = frameAt(depth_ + 1);
    child.k = k + 1;
    child.index = x;
    child.siblings = Range{x + 1, frame.childEnd, true};
    std::swap(child.ranges, next);
    startChildren(child);
    return true;
  }

  // The position of itemset x of size k without its item j, or kNone.
  std::size_t lookUpWithout(std::size_t k, std::size_t x, std::size_t j) {
    table_.items(k, x, items_);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(j));
    const std::optional<std::size_t> at = table_.find(items_);
    return at ? *at : kNone;
  }

  void subsetMissing(std::size_t k, std::size_t x, std::size_t j) {
    if (!c_.problems.showing()) return c_.problems.skip();
    table_.items(k, x, items_);
    const std::string whole = c_.show(items_);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(j));
    c_.problems.add(table_.line(k, x), "subset missing: " + whole + " is reported but its subset " +
                                           c_.show(items_) + " is not");
  }

  // An itemset whose prefix is not reported: its transactions are found from
  // scratch (its subsets looked up), and the walk goes on below it.
  void walkOrphan(std::size_t k, std::size_t i) {
    Frame& frame = frameAt(0);
    frame.k = k;
    frame.index = i;
    const ItemsetTable::Level& level = levels_[k];
    std::size_t end = i + 1;
    while (end < level.count &&
           std::equal(level.record(i), level.record(i) + level.stride() - level.width,
                      level.record(end))) {
      ++end;
    }
    frame.siblings = Range{i + 1, end, true};
    frame.ranges.assign(k - 1, Range{});
    if (subsets_) {
      for (std::size_t j = 0; j < k; ++j) {
        const std::size_t at = lookUpWithout(k, i, j);
        if (at == kNone) {
          subsetMissing(k, i, j);
        } else if (j + 1 < k) {
          frame.ranges[j] = childrenOf(k - 1, at);
        }
      }
    } else {
      table_.items(k, i, items_);
      tids_.ofItems(items_, frame.tid);
      buffer_.add({static_cast<std::uint32_t>(k), -1, i}, frame.tid.count);
    }
    startChildren(frame);
    walk();
  }

  void judge(const CountTag& tag, std::int64_t count) {
    if (tag.item < 0) {
      c_.compare(tag.k, tag.index, count);
      return;
    }
    if (count < c_.minSupport) return;
    table_.items(tag.k, tag.index, items_);
    items_.push_back(tag.item);
    c_.missing(items_, count);
  }

  const CheckContext& c_;
  const ItemsetTable& table_;
  const LevelLinks& links_;
  const TidIndex& tids_;
  bool subsets_;
  CountBuffer<CountTag> buffer_;
  std::vector<Frame> frames_;
  std::vector<ItemsetTable::Level> levels_;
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

}  // namespace

AllFigures checkAllTarget(const CheckContext& context, const TidIndex& tids) {
  const ItemsetTable& table = context.table();
  // Items: every item not reported must be infrequent.
  const ItemsetTable::Level singles = table.level(1);
  std::vector<int> single(1);
  std::size_t next = 0;
  for (int item = 0; item < context.data.numItems; ++item) {
    if (next < singles.count && singles.item(next, 0) == item) {
      context.compare(1, next++, context.itemCount(item));
    } else if (context.itemCount(item) >= context.minSupport) {
      single[0] = item;
      context.missing(single, context.itemCount(item));
    }
  }
  if (table.count(0) > 0) context.compare(0, 0, context.transactions());
  // Pairs: every frequent pair of reported items must be reported.
  std::vector<int> items;
  for (std::size_t i = 0; i < singles.count; ++i) items.push_back(singles.item(i, 0));
  if (context.upToMax(2)) {
    for (const VerifyCounter::PairCount& pair :
         context.rows.frequentPairs(items, context.minSupport)) {
      const int both[2] = {pair.first, pair.second};
      if (!table.find(both)) context.missing(both, pair.count);
    }
  }
  const LevelLinks links(table);
  AllFigures figures = AllWalk(context, tids, links, false).run();
  figures.lastJoinLevel = table.levels() >= 2 ? table.levels() : 1;
  if (context.maxSize > 0) figures.lastJoinLevel = std::min(figures.lastJoinLevel, context.maxSize);
  // Every problem is known everywhere, so every process takes this walk or none.
  if (context.problems.count() > 0) AllWalk(context, tids, links, true).run();
  return figures;
}
