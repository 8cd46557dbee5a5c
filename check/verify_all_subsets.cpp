// The second walk of the check of every frequent itemset, taken when some
// other check failed: the subsets of each child found by cursors that move
// forward only, through the children of the subsets of its parent; and the
// walk from each itemset whose prefix is not reported.
#include <algorithm>

#include "check/verify_all_walk.h"

// For child x = P + b, the children of every size-k subset found are kept as the ranges in which
// x's own children will seek theirs, so each level's answers feed the next. Because those cursors
// never go back, children must arrive in ascending b. walkOrphan starts the same descent at frame
// 0, with ranges from table lookups instead of a parent. The lookups and the naming of a missing
// subset share items_, overwriting it each time.
bool AllWalk::nameSubsets(Frame& frame, std::size_t x, int b, std::size_t sibling) {
  const std::size_t k = frame.k;
  std::vector<Range>& next = ranges_;
  next.assign(k, Range{});
  for (std::size_t j = 0; j + 1 < k; ++j) {
    std::size_t at = seek(frame.ranges[j], k, b);
    // A present range without b already proves the subset unreported; only when P without item j
    // was itself missing is there no range to seek in, and the table is asked.
    if (at == kNone && !frame.ranges[j].present) at = lookUpWithout(k + 1, x, j);
    if (at == kNone) {
      subsetMissing(k + 1, x, j);
    } else {
      next[j] = childrenOf(k, at);
    }
  }
  // With P = {1, 2} and b = 5 this subset is {1, 5}, a sibling of P.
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

std::size_t AllWalk::lookUpWithout(std::size_t k, std::size_t x, std::size_t j) {
  table_.items(k, x, items_);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(j));
  const std::optional<std::size_t> at = table_.find(items_);
  return at ? *at : kNone;
}

void AllWalk::subsetMissing(std::size_t k, std::size_t x, std::size_t j) {
  if (!c_.problems.showing()) return c_.problems.skip();
  table_.items(k, x, items_);
  const std::string whole = c_.show(items_);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(j));
  c_.problems.add(table_.line(k, x), "subset missing: " + whole + " is reported but its subset " +
                                         c_.show(items_) + " is not");
}

void AllWalk::walkOrphan(std::size_t k, std::size_t i) {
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
    // For orphan {1, 2, 3}, j = 0 and 1 look up {2, 3} and {1, 3} and keep their children; j = 2
    // is the prefix {1, 2}, which has no slot in ranges.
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
