// The closures of the closed itemsets' check: those of the root's
// extensions from the frequent pairs, those of every other subject's
// extensions from their transactions, each looked up among the reported
// itemsets or kept as a subject of its own below the minimum size.
#include <algorithm>

#include "check/verify_closed_walk.h"

namespace apriori::check {

// Finds closures and sends each prefix-preserving one to judgeClosure, which looks it up, queues
// it or drops it. The root goes first and needs only item and pair counts. For other subjects,
// extensionsOf gathers candidates from the first round's counts and checkExtensions tests them on
// transactions, emptying extensions and candidates_ together because the former hold offsets into
// the latter. Subjects must stay in place until that is done.
void ClosedWalk::root() {
  const std::int64_t n = c_.transactions();
  if (n < c_.minSupport) return;
  Subject s;
  s.k = 0;
  s.itemsAt = 0;
  for (int item : frequent_) {
    if (c_.itemCount(item) == n) subjectItems_.push_back(item);
  }
  s.k = subjectItems_.size();
  if (s.k > 0 && c_.withinSizes(s.k) && !table_.find(itemsOf(s))) missingClosed(itemsOf(s), n);
  // Every closed itemset holds this one: none fits below the maximum size.
  if (!c_.upToMax(s.k)) {
    subjectItems_.clear();
    return;
  }
  s.countsAt = 0;
  counts_.assign(s.k + 1, n);
  for (int item : frequent_) ext_.push_back({item, c_.itemCount(item)});
  s.extEnd = ext_.size();
  s.support = n;
  subjects_.push_back(s);
  rootExtensions(s);
  // The root must not stay behind: countBlock would take it for a reported subject, since its
  // index is not kUnreported.
  subjects_.clear();
  subjectItems_.clear();
  counts_.clear();
  ext_.clear();
}

void ClosedWalk::rootExtensions(const Subject& root) {
  const std::span<const int> s = itemsOf(root);
  std::vector<std::vector<int>> within(frequent_.size());  // by position in frequent_
  const auto position = [&](int item) {
    return static_cast<std::size_t>(std::ranges::lower_bound(frequent_, item) - frequent_.begin());
  };
  for (const VerifyCounter::PairCount& pair : c_.rows.frequentPairs(frequent_, c_.minSupport)) {
    // If 3 is in 40 transactions, 7 in 25 and both in 25, then 3 joins within[7] but 7 does not
    // join within[3]. With equal counts each joins the other's list.
    if (pair.count == c_.itemCount(pair.first)) within[position(pair.first)].push_back(pair.second);
    if (pair.count == c_.itemCount(pair.second)) {
      within[position(pair.second)].push_back(pair.first);
    }
  }
  // In the order of the other subjects' extensions: most frequent first.
  byCount_.clear();
  for (std::size_t f = 0; f < frequent_.size(); ++f) {
    if (!std::ranges::binary_search(s, frequent_[f])) byCount_.push_back(f);
  }
  std::ranges::sort(byCount_, [&](std::size_t a, std::size_t b) {
    return c_.itemCount(frequent_[a]) > c_.itemCount(frequent_[b]);
  });
  std::vector<int> closure;
  for (std::size_t f : byCount_) {
    const int item = frequent_[f];
    closure.assign(s.begin(), s.end());
    closure.push_back(item);
    bool prefixPreserving = true;
    for (int other : within[f]) {
      // Items of S are in every transaction, so they say nothing about the prefix and are in the
      // closure already.
      if (std::ranges::binary_search(s, other)) continue;
      // A smaller item means this closure is reached from another extension: when 3 and 7 always
      // occur together, {3, 7} is judged for 3 and skipped for 7.
      if (other < item) prefixPreserving = false;
      closure.push_back(other);
    }
    if (!prefixPreserving) continue;
    std::ranges::sort(closure);
    judgeClosure(closure, c_.itemCount(item));
  }
}

void ClosedWalk::judgeClosure(const std::vector<int>& closure, std::int64_t support) {
  ++figures_.extensions;
  if (!c_.upToMax(closure.size())) return;
  if (closure.size() < c_.minSize) {
    // Closures lie end to end, with pendingEnds_ holding running totals: sizes 2 and 3 give ends 2
    // and 5.
    pendingItems_.insert(pendingItems_.end(), closure.begin(), closure.end());
    pendingEnds_.push_back(pendingItems_.size());
    return;
  }
  if (!table_.find(closure)) missingClosed(closure, support);
}

void ClosedWalk::extensionsOf(std::size_t n, std::vector<Extension>& extensions) {
  const Subject& s = subjects_[n];
  const std::span<const int> items = itemsOf(s);
  const std::span<const ItemCount> counts = extensionCounts(s);
  // The frequent items outside the subject, most frequent with it first:
  // the candidates of an extension are a run at the start.
  byCount_.clear();
  for (std::size_t f = 0; f < counts.size(); ++f) {
    if (!std::ranges::binary_search(items, counts[f].item)) byCount_.push_back(f);
  }
  std::ranges::sort(
      byCount_, [&](std::size_t a, std::size_t b) { return counts[a].count > counts[b].count; });
  for (std::size_t f : byCount_) {
    const int item = counts[f].item;
    // Items up to the core start no extension, but they stay in byCount_ as candidates, where one
    // can still show that a closure is not prefix-preserving.
    if (item <= s.core) continue;
    Extension e{n, item, counts[f].count, candidates_.size(), 0};
    for (std::size_t g : byCount_) {
      // An item in all transactions of X + i occurs with X at least as often as i does. With
      // counts 9, 7, 7, 4, either 7 gets the 9 and the other 7 as candidates, and the 4 ends the
      // run.
      if (counts[g].count < counts[f].count) break;
      if (g == f) continue;
      candidates_.push_back(counts[g].item);
      ++e.candidates;
    }
    extensions.push_back(e);
    // Flushing inside the loop is possible because checkExtensions leaves byCount_, ext_ and the
    // subjects alone; the next extension's offset then starts again at 0.
    if (candidates_.size() >= kBlock) checkExtensions(extensions);
  }
}

void ClosedWalk::checkExtensions(std::vector<Extension>& extensions) {
  if (extensions.empty()) return;
  lacking_.assign(candidates_.size(), 0);
  TidSet extended;
  for (const Extension& e : extensions) {
    const Subject& s = subjects_[e.subject];
    const TidSet& tid = prefix_.of(itemsOf(s));
    tids_.intersect(tid, e.item, extended);
    for (std::size_t j = 0; j < e.candidates; ++j) {
      // Absence is stored as 1 so that the sum over processes is 0 exactly when the item is in all
      // of the extension's transactions everywhere; 0, 1, 0 adds up to 1 and rules it out.
      lacking_[e.candidatesAt + j] =
          tids_.within(extended, candidates_[e.candidatesAt + j]) ? 0 : 1;
    }
  }
  c_.rows.total(lacking_);
  std::vector<int> closure;
  for (const Extension& e : extensions) {
    const Subject& s = subjects_[e.subject];
    closure.assign(itemsOf(s).begin(), itemsOf(s).end());
    closure.push_back(e.item);
    bool prefixPreserving = true;
    for (std::size_t j = 0; j < e.candidates && prefixPreserving; ++j) {
      if (lacking_[e.candidatesAt + j] != 0) continue;
      const int other = candidates_[e.candidatesAt + j];
      // Candidates exclude the subject's own items, so a smaller one here is new to the prefix.
      if (other < e.item) prefixPreserving = false;
      closure.push_back(other);
    }
    if (!prefixPreserving) continue;
    std::ranges::sort(closure);
    judgeClosure(closure, e.support);
  }
  extensions.clear();
  candidates_.clear();
}

void ClosedWalk::missingClosed(std::span<const int> items, std::int64_t support) {
  c_.problems.add("missing: closed " + c_.show(items) + " (support " + std::to_string(support) +
                  ") is not reported");
}

}  // namespace apriori::check
