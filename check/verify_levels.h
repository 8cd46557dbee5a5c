// The checker's structural step, before any count: the reported itemsets of
// each size sorted, repeats dropped and supports below the minimum named;
// then the links of the prefix tree the walks follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/verify_problems.h"
#include "mining/reported_itemsets.h"

namespace apriori::check {

// Sorts each size, drops every repeat of an itemset (a problem naming its
// line and the first one's) and names each support below `minSupport`.
void sortAndDedupe(mining::ReportedItemsets& reported, std::int64_t minSupport,
                   VerifyProblems& problems);

// The prefix tree of a sorted table without repeats: the children of an
// itemset X of size k are the itemsets of size k + 1 whose first k items are
// X, a run in the sorted order. An orphan is an itemset of size 2 or more
// whose prefix (all items but the last) is not reported.
class LevelLinks {
 public:
  explicit LevelLinks(const containers::ItemsetTable& table);

  // The children of itemset i of size k: positions [begin, end) in size k + 1.
  std::size_t firstChild(std::size_t k, std::size_t i) const {
    return k < first_.size() && !first_[k].empty() ? first_[k][i] : 0;
  }
  std::size_t childEnd(std::size_t k, std::size_t i) const {
    if (k >= first_.size() || first_[k].empty()) return 0;
    std::size_t end = first_[k][i + 1];
    // Orphans between the children of i and those of i + 1 belong to neither.
    if (!orphans_[k + 1].empty()) {
      const std::size_t begin = first_[k][i];
      while (end > begin && orphans_[k + 1][end - 1]) --end;
    }
    return end;
  }
  bool orphan(std::size_t k, std::size_t i) const {
    return k < orphans_.size() && !orphans_[k].empty() && orphans_[k][i];
  }

 private:
  // first_[k][i]: the first itemset of size k + 1 whose prefix is not below
  // itemset i of size k; first_[k][count(k)] = count(k + 1).
  std::vector<std::vector<std::uint32_t>> first_;
  // orphans_[k][j]: itemset j of size k is an orphan (empty: none is).
  std::vector<std::vector<bool>> orphans_;
};

}  // namespace apriori::check
