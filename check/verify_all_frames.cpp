// The frames of the walks of the check of every frequent itemset: the
// children and joins a frame's itemset has, counted at once; and, in the
// second walk (taken when some other check failed), the subsets of each
// child found by cursors that move forward only, through the children of
// the subsets of its parent, each one not reported named.
#include <algorithm>

#include "check/verify_all_walk.h"

namespace apriori::check {

void AllWalk::startChildren(Frame& frame) {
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

bool AllWalk::nameSubsets(Frame& frame, std::size_t x, int b, std::size_t sibling) {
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

}  // namespace apriori::check
