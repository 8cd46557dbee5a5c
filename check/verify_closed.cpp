// The check of a result that claims the closed frequent itemsets (verify.h).
// Two rounds over blocks of reported itemsets, each round's counts added
// over the processes at once (one process alone counts a subject's
// extensions from its rows when they hold fewer items than there are
// frequent ones: sparse data, where counting every frequent item for every
// subject took time in the square of the frequent items):
//   1. for each itemset X: the support of each prefix of X, and of X plus
//      each frequent item. This gives X's support, whether X is closed (no
//      item outside X in all of X's transactions), X's core (the first item
//      whose prefix of X has X's support) and X's frequent extensions;
//   2. for each frequent extension X + i with i above the core: which other
//      items are in all of its transactions (its closure). When none below i
//      is, the closure is a prefix-preserving extension of X and must be
//      reported.
// Sizes (closed itemsets are those among all frequent itemsets, then kept
// by size, as the miners deliver them): a closure above the maximum size is
// not looked for, nor anything below it (every closed itemset reached from
// it is larger still). A closure below the minimum size is not reported but
// leads to larger ones: it becomes a subject of its own, counted in a later
// block, so that every closed itemset within the sizes is still reached.
#include <algorithm>

#include "check/verify_closed_walk.h"

namespace apriori::check {

ClosedFigures ClosedWalk::run() {
  root();
  for (std::size_t k = 0; k < table_.levels(); ++k) {
    for (std::size_t i = 0; i < table_.count(k); ++i) {
      addSubject(k, i);
      if (counts_.size() >= kBlock) countBlock();
    }
  }
  countBlock();
  // The closed itemsets below the minimum size found on the way, and those
  // found from them: each round's are larger than the last's.
  while (!pendingEnds_.empty()) {
    const std::vector<int> items = std::move(pendingItems_);
    const std::vector<std::size_t> ends = std::move(pendingEnds_);
    pendingItems_.clear();
    pendingEnds_.clear();
    for (std::size_t n = 0, begin = 0; n < ends.size(); begin = ends[n++]) {
      addUnreported(std::span(items).subspan(begin, ends[n] - begin));
      if (counts_.size() >= kBlock) countBlock();
    }
    countBlock();
  }
  return figures_;
}

void ClosedWalk::addSubject(std::size_t k, std::size_t i) {
  Subject s;
  s.k = k;
  s.index = i;
  s.itemsAt = subjectItems_.size();
  subjectItems_.resize(s.itemsAt + k);
  table_.level(k).items(i, subjectItems_.data() + s.itemsAt);
  s.countsAt = counts_.size();
  counts_.resize(s.countsAt + k + 1 + denseCounts());
  subjects_.push_back(s);
}

void ClosedWalk::addUnreported(std::span<const int> items) {
  Subject s;
  s.k = items.size();
  s.index = kUnreported;
  s.itemsAt = subjectItems_.size();
  subjectItems_.insert(subjectItems_.end(), items.begin(), items.end());
  s.countsAt = counts_.size();
  counts_.resize(s.countsAt + s.k + 1 + denseCounts());
  subjects_.push_back(s);
}

void ClosedWalk::localExtensions(Subject& s, const TidSet& tid) {
  s.extAt = ext_.size();
  if (tids_.rowsCost(tid) <= static_cast<double>(frequent_.size())) {
    tids_.frequentInRows(tid, c_.minSupport, ext_, scratch_);
  } else {
    dense_.resize(frequent_.size());
    tids_.countEach(tid, frequent_, dense_, scratch_);
    for (std::size_t f = 0; f < frequent_.size(); ++f) {
      if (dense_[f] >= c_.minSupport) ext_.push_back({frequent_[f], dense_[f]});
    }
  }
  s.extEnd = ext_.size();
}

void ClosedWalk::countBlock() {
  if (subjects_.empty()) return;
  for (Subject& s : subjects_) {
    const TidSet& tid = prefix_.of(itemsOf(s));
    std::int64_t* at = counts_.data() + s.countsAt;
    for (std::size_t j = 0; j < s.k; ++j) at[j] = prefix_.prefixCount(j);
    at[s.k] = tid.count;
    if (summed_) {
      tids_.countEach(tid, frequent_, std::span(at + s.k + 1, frequent_.size()), scratch_);
    } else {
      localExtensions(s, tid);
    }
  }
  c_.rows.total(counts_);
  if (summed_) {
    // Totals of every process: now the frequent ones are known.
    for (Subject& s : subjects_) {
      const std::int64_t* dense = counts_.data() + s.countsAt + s.k + 1;
      s.extAt = ext_.size();
      for (std::size_t f = 0; f < frequent_.size(); ++f) {
        if (dense[f] >= c_.minSupport) ext_.push_back({frequent_[f], dense[f]});
      }
      s.extEnd = ext_.size();
    }
  }
  std::vector<Extension> extensions;
  for (std::size_t n = 0; n < subjects_.size(); ++n) {
    Subject& s = subjects_[n];
    s.support = counts_[s.countsAt + s.k];
    // One not reported is closed and frequent by the way it was found.
    if (s.index != kUnreported) {
      c_.compare(s.k, s.index, s.support);
      if (s.support < c_.minSupport || !closed(s)) continue;
    }
    // The closure of the empty itemset is the root, checked already.
    if (s.support == c_.transactions()) continue;
    for (std::size_t j = 0; j < s.k; ++j) {
      if (counts_[s.countsAt + j] == s.support) {
        s.core = itemsOf(s)[j];
        break;
      }
    }
    extensionsOf(n, extensions);
  }
  checkExtensions(extensions);
  subjects_.clear();
  subjectItems_.clear();
  counts_.clear();
  ext_.clear();
}

bool ClosedWalk::closed(const Subject& s) {
  const std::span<const int> items = itemsOf(s);
  std::vector<int> closure(items.begin(), items.end());
  for (const ItemCount& e : extensionCounts(s)) {
    if (e.count == s.support && !std::ranges::binary_search(items, e.item)) {
      closure.push_back(e.item);
    }
  }
  if (closure.size() == items.size()) return true;
  std::ranges::sort(closure);
  c_.problems.add(table_.line(s.k, s.index), "not closed: " + c_.show(items) + " has support " +
                                                 std::to_string(s.support) +
                                                 ", as has its superset " + c_.show(closure));
  return false;
}

ClosedFigures checkClosedTarget(const CheckContext& context, const TidIndex& tids) {
  return ClosedWalk(context, tids).run();
}

}  // namespace apriori::check
