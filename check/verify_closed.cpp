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

#include "check/verify_targets.h"
#include "check/verify_walk.h"

namespace {

constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
// A subject that is not reported: a closed itemset below the minimum size.
constexpr std::size_t kUnreported = static_cast<std::size_t>(-2);

class ClosedWalk : TargetWalk {
 public:
  ClosedWalk(const CheckContext& context, const TidIndex& tids) : TargetWalk(context, tids) {}

  ClosedFigures run() {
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

 private:
  // An itemset whose closure and extensions are checked: a reported one, or
  // the closure of the empty itemset (the root of every other).
  struct Subject {
    std::size_t k = 0;
    std::size_t index = kRoot;
    std::size_t itemsAt = 0;  // in subjectItems_
    std::size_t countsAt =
        0;  // in counts_: k prefix counts, the support (summed_: one per frequent item)
    std::size_t extAt = 0;  // its extensions that are frequent, ext_[extAt, extEnd)
    std::size_t extEnd = 0;
    std::int64_t support = 0;
    int core = -1;  // extensions need an item above it
  };
  struct Extension {
    std::size_t subject = 0;
    int item = 0;
    std::int64_t support = 0;
    std::size_t candidatesAt = 0;  // in candidates_ and lacking_
    std::size_t candidates = 0;
  };

  std::span<const int> itemsOf(const Subject& s) const {
    return {subjectItems_.data() + s.itemsAt, s.k};
  }
  // The frequent items at least minSupport times in the subject's
  // transactions, ascending, its own among them.
  std::span<const ItemCount> extensionCounts(const Subject& s) const {
    return std::span<const ItemCount>(ext_).subspan(s.extAt, s.extEnd - s.extAt);
  }
  std::size_t denseCounts() const { return summed_ ? frequent_.size() : 0; }

  void addSubject(std::size_t k, std::size_t i) {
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

  void addUnreported(std::span<const int> items) {
    Subject s;
    s.k = items.size();
    s.index = kUnreported;
    s.itemsAt = subjectItems_.size();
    subjectItems_.insert(subjectItems_.end(), items.begin(), items.end());
    s.countsAt = counts_.size();
    counts_.resize(s.countsAt + s.k + 1 + denseCounts());
    subjects_.push_back(s);
  }

  // The closure of the empty itemset: the items of every transaction. Its
  // counts are the item counts, known everywhere already.
  void root() {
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
    subjects_.clear();
    subjectItems_.clear();
    counts_.clear();
    ext_.clear();
  }

  // The extensions of the root, S + i for each frequent item i outside S:
  // their closures come from the frequent pairs, counted from the rows
  // (verify_counts.h), since an item j is in all transactions of i exactly
  // when the pair {i, j} has i's count. Every other subject's candidates are
  // tested on its transactions; the root's would be every frequent item for
  // every frequent item.
  void rootExtensions(const Subject& root) {
    const std::span<const int> s = itemsOf(root);
    std::vector<std::vector<int>> within(frequent_.size());  // by position in frequent_
    const auto position = [&](int item) {
      return static_cast<std::size_t>(std::ranges::lower_bound(frequent_, item) -
                                      frequent_.begin());
    };
    for (const VerifyCounter::PairCount& pair : c_.rows.frequentPairs(frequent_, c_.minSupport)) {
      if (pair.count == c_.itemCount(pair.first))
        within[position(pair.first)].push_back(pair.second);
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
        if (std::ranges::binary_search(s, other)) continue;
        if (other < item) prefixPreserving = false;
        closure.push_back(other);
      }
      if (!prefixPreserving) continue;
      std::ranges::sort(closure);
      judgeClosure(closure, c_.itemCount(item));
    }
  }

  // A closure found from a subject: reported, or a subject of its own when
  // below the minimum size, or not looked for above the maximum.
  void judgeClosure(const std::vector<int>& closure, std::int64_t support) {
    ++figures_.extensions;
    if (!c_.upToMax(closure.size())) return;
    if (closure.size() < c_.minSize) {
      pendingItems_.insert(pendingItems_.end(), closure.begin(), closure.end());
      pendingEnds_.push_back(pendingItems_.size());
      return;
    }
    if (!table_.find(closure)) missingClosed(closure, support);
  }

  // A subject's frequent extensions from its own transactions (one process).
  void localExtensions(Subject& s, const TidSet& tid) {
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

  // Round 1 for the subjects gathered.
  void countBlock() {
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

  // True when no item outside the subject is in all of its transactions;
  // names the subject otherwise.
  bool closed(const Subject& s) {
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

  // The frequent extensions of subject n above its core, each with the items
  // that may be in its closure (at least as frequent with the subject).
  void extensionsOf(std::size_t n, std::vector<Extension>& extensions) {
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
      if (item <= s.core) continue;
      Extension e{n, item, counts[f].count, candidates_.size(), 0};
      for (std::size_t g : byCount_) {
        if (counts[g].count < counts[f].count) break;
        if (g == f) continue;
        candidates_.push_back(counts[g].item);
        ++e.candidates;
      }
      extensions.push_back(e);
      if (candidates_.size() >= kBlock) checkExtensions(extensions);
    }
  }

  // Round 2: which candidates are in all transactions of each extension.
  void checkExtensions(std::vector<Extension>& extensions) {
    if (extensions.empty()) return;
    lacking_.assign(candidates_.size(), 0);
    TidSet extended;
    for (const Extension& e : extensions) {
      const Subject& s = subjects_[e.subject];
      const TidSet& tid = prefix_.of(itemsOf(s));
      tids_.intersect(tid, e.item, extended);
      for (std::size_t j = 0; j < e.candidates; ++j) {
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

  void missingClosed(std::span<const int> items, std::int64_t support) {
    c_.problems.add("missing: closed " + c_.show(items) + " (support " + std::to_string(support) +
                    ") is not reported");
  }

  std::vector<Subject> subjects_;
  std::vector<int> subjectItems_;
  std::vector<std::int64_t> counts_;
  std::vector<ItemCount> ext_;       // the subjects' frequent extensions
  std::vector<std::int64_t> dense_;  // scratch of localExtensions
  std::vector<int> candidates_;
  std::vector<std::int64_t> lacking_;
  std::vector<std::size_t> byCount_;  // scratch of extensionsOf
  // Closed itemsets below the minimum size, to be subjects in the next round.
  std::vector<int> pendingItems_;
  std::vector<std::size_t> pendingEnds_;
  ClosedFigures figures_;
};

}  // namespace

ClosedFigures checkClosedTarget(const CheckContext& context, const TidIndex& tids) {
  return ClosedWalk(context, tids).run();
}
