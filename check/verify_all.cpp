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

#include "check/verify_all_walk.h"

namespace apriori::check {

AllWalk::AllWalk(const CheckContext& context, const TidIndex& tids, const LevelLinks& links,
                 bool subsets)
    : c_(context),
      table_(context.table()),
      links_(links),
      tids_(tids),
      subsets_(subsets),
      buffer_(context.rows, [this](const CountTag& tag, std::int64_t count) { judge(tag, count); }),
      // A frame per size, so that the stack never moves.
      frames_(context.table().levels() + 1) {
  // Every size a walk may ask for, the empty ones included.
  for (std::size_t k = 0; k <= std::max<std::size_t>(table_.levels(), 2); ++k) {
    levels_.push_back(table_.level(k));
  }
  const containers::ItemsetTable::Level& singles = levels_[1];
  for (std::size_t i = 0; i < singles.count; ++i) {
    const auto item = static_cast<std::size_t>(singles.item(i, 0));
    if (item >= singleAt_.size()) singleAt_.resize(item + 1, kNoSingle);
    singleAt_[item] = static_cast<std::uint32_t>(i);
  }
}

AllFigures AllWalk::run() {
  const containers::ItemsetTable::Level& singles = levels_[1];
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

void AllWalk::walk() {
  for (;;) {
    if (!step(frames_[depth_])) {
      if (depth_ == 0) return;
      --depth_;
    }
  }
}

bool AllWalk::step(Frame& frame) {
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
  return subsets_ ? nameSubsets(frame, x, childItem, sibling) : count(frame, x, childItem, sibling);
}

bool AllWalk::count(Frame& frame, std::size_t x, int b, std::size_t sibling) {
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

void AllWalk::walkOrphan(std::size_t k, std::size_t i) {
  Frame& frame = frameAt(0);
  frame.k = k;
  frame.index = i;
  const containers::ItemsetTable::Level& level = levels_[k];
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

void AllWalk::judge(const CountTag& tag, std::int64_t count) {
  if (tag.item < 0) {
    c_.compare(tag.k, tag.index, count);
    return;
  }
  if (count < c_.minSupport) return;
  table_.items(tag.k, tag.index, items_);
  items_.push_back(tag.item);
  c_.missing(items_, count);
}

AllFigures checkAllTarget(const CheckContext& context, const TidIndex& tids) {
  const containers::ItemsetTable& table = context.table();
  // Items: every item not reported must be infrequent.
  const containers::ItemsetTable::Level singles = table.level(1);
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

}  // namespace apriori::check
