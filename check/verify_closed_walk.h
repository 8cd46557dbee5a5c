// The walk of the check of the closed itemsets: the reported itemsets as
// subjects in blocks, their supports, closedness and frequent extensions
// counted (verify_closed.cpp), then the closure of each extension found and
// looked up (verify_closed_extensions.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "check/verify_targets.h"
#include "check/verify_walk.h"

namespace apriori::check {

class ClosedWalk : TargetWalk {
  static constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
  // A subject that is not reported: a closed itemset below the minimum size.
  static constexpr std::size_t kUnreported = static_cast<std::size_t>(-2);

 public:
  ClosedWalk(const CheckContext& context, const TidIndex& tids) : TargetWalk(context, tids) {}

  ClosedFigures run();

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

  void addSubject(std::size_t k, std::size_t i);

  void addUnreported(std::span<const int> items);

  // The closure of the empty itemset: the items of every transaction. Its
  // counts are the item counts, known everywhere already.
  void root();

  // The extensions of the root, S + i for each frequent item i outside S:
  // their closures come from the frequent pairs, counted from the rows
  // (verify_counts.h), since an item j is in all transactions of i exactly
  // when the pair {i, j} has i's count. Every other subject's candidates are
  // tested on its transactions; the root's would be every frequent item for
  // every frequent item.
  void rootExtensions(const Subject& root);

  // A closure found from a subject: reported, or a subject of its own when
  // below the minimum size, or not looked for above the maximum.
  void judgeClosure(const std::vector<int>& closure, std::int64_t support);

  // A subject's frequent extensions from its own transactions (one process).
  void localExtensions(Subject& s, const TidSet& tid);

  // Round 1 for the subjects gathered.
  void countBlock();

  // True when no item outside the subject is in all of its transactions;
  // names the subject otherwise.
  bool closed(const Subject& s);

  // The frequent extensions of subject n above its core, each with the items
  // that may be in its closure (at least as frequent with the subject).
  void extensionsOf(std::size_t n, std::vector<Extension>& extensions);

  // Round 2: which candidates are in all transactions of each extension.
  void checkExtensions(std::vector<Extension>& extensions);

  void missingClosed(std::span<const int> items, std::int64_t support);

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

}  // namespace apriori::check
