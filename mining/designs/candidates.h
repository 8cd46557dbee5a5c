// The one candidate generator of the level-wise designs: the Apriori join of
// a level with itself and the Apriori prune.
//
// A level is held flat and sorted (FrequentLevel), so the itemsets that share
// their first k - 1 items (a prefix group) are contiguous, and every join
// pairs two members of one group: parent a = P + x with each later member
// b = P + y gives the candidate P + x + y. Its k-subsets other than a and b
// are (P - p) + x + y for each item p of P: members of the group whose
// prefix is (P - p) + x, with y as last item. That group depends on a alone,
// so each parent finds k - 1 groups through a hash of the prefixes (never a
// search of the whole level) and keeps the partners whose last item is a
// last item of every one of them: one merge of sorted last items per group.
// Parents are shared out among threads in chunks; the candidates come out in
// lexicographic order for any thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "mining/frequent_itemsets.h"

namespace apriori::mining {

// The prefix groups of a sorted level, and a hash from each prefix (the
// first size - 1 items) to its group.
class LevelIndex {
 public:
  // Throws std::bad_alloc, also for a level of 2^32 itemsets or more.
  explicit LevelIndex(const FrequentLevel& level);

  // One past the last member of itemset i's group.
  std::size_t groupEnd(std::size_t i) const { return groupEnd_[i]; }
  // The group whose first size - 1 items are `prefix`, as [begin, end);
  // begin == end when the level has none.
  std::pair<std::size_t, std::size_t> findGroup(const int* prefix) const;
  // The index of the itemset `prefix` (size - 1 items) + `last`, or npos.
  std::size_t find(const int* prefix, int last) const;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  std::uint64_t hash(const int* prefix) const;

  const FrequentLevel& level_;
  std::size_t prefix_ = 0;  // items in a prefix
  std::vector<std::uint32_t> groupEnd_;
  std::vector<std::uint32_t> slots_;  // a group's first member + 1; 0 is empty
  std::uint64_t mask_ = 0;
};

// The candidates of size level.size + 1, grouped by their first parent:
// candidate c of parent p (c in [parentBegin[p], parentBegin[p + 1])) is
// itemset(parents[p]) + last[c], and its second parent is partner[c].
struct LevelCandidates {
  int size = 0;
  std::vector<std::uint32_t> parents;    // ascending
  std::vector<std::size_t> parentBegin;  // parents.size() + 1 entries
  std::vector<std::uint32_t> partner;
  std::vector<int> last;

  std::size_t count() const { return partner.size(); }
  // The index p of the parent that candidate c belongs to.
  std::size_t parentOf(std::size_t c) const;
};

// Every join of two itemsets of `level` (sorted, size >= 1) sharing their
// first level.size - 1 items whose every subset of level.size items is in
// `level`, on teamSize(threads) threads. Throws std::bad_alloc.
LevelCandidates joinAndPrune(const FrequentLevel& level, int threads = 1);
LevelCandidates joinAndPrune(const FrequentLevel& level, const LevelIndex& index, int threads);
// The same for the first parents [begin, end) alone, on the calling thread.
LevelCandidates joinParents(const FrequentLevel& level, const LevelIndex& index, std::size_t begin,
                            std::size_t end);

// Candidate c's items, for tests and messages.
std::vector<int> candidateItems(const FrequentLevel& level, const LevelCandidates& candidates,
                                std::size_t c);

// The candidates whose count reaches minSupport, with those counts, in
// candidate order.
FrequentLevel keepFrequent(const FrequentLevel& level, const LevelCandidates& candidates,
                           std::span<const std::int64_t> counts, std::int64_t minSupport);

// Level 1 from a count per item: the items whose count reaches minSupport.
FrequentLevel frequentItems(std::span<const std::int64_t> itemCounts, std::int64_t minSupport);

// The designs' shared rule: a minimum support below 1 is taken as 1.
inline std::int64_t effectiveSupport(std::int64_t minSupport) {
  return minSupport < 1 ? 1 : minSupport;
}

}  // namespace apriori::mining
