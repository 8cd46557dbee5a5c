// The reported itemsets of the maximal itemsets' check, counted in blocks:
// each one's support and its frequent extensions (there must be none), then
// the ranks of its items kept as a cover that the search skips within.
#include <algorithm>

#include "check/verify_maximal_walk.h"

namespace apriori::check {

// Counts a block of reported itemsets, totals the counts, then judges each itemset and keeps the
// frequent ones as covers. countBlock takes transactions from prefix_, then calls extensionsIn
// when summed_ is false, or else stores a count for every frequent item. extensionsIn goes through
// the rows when that costs no more than one step per frequent item, and otherwise counts item by
// item. It appends to out, because one list serves the whole block.
void MaximalWalk::extensionsIn(const TidSet& tid, std::vector<ItemCount>& out) {
  if (tids_.rowsCost(tid) <= static_cast<double>(frequent_.size())) {
    tids_.frequentInRows(tid, c_.minSupport, out, scratch_);
    return;
  }
  dense_.resize(frequent_.size());
  tids_.countEach(tid, frequent_, dense_, scratch_);
  for (std::size_t f = 0; f < frequent_.size(); ++f) {
    if (dense_[f] >= c_.minSupport) out.push_back({frequent_[f], dense_[f]});
  }
}

void MaximalWalk::countBlock() {
  if (block_.empty()) return;
  const std::size_t width = this->width();
  std::vector<std::int64_t> counts(block_.size() * width);
  std::vector<std::size_t> extensionsAt(block_.size() + 1, 0);
  std::vector<ItemCount> extensions;
  std::vector<int> items;
  for (std::size_t b = 0; b < block_.size(); ++b) {
    table_.items(block_[b].k, block_[b].index, items);
    const TidSet& tid = prefix_.of(items);
    counts[b * width] = tid.count;
    // No extension can be dropped before the total: with minSupport 5, partial counts of 3 and 2
    // make a frequent one.
    if (summed_) {
      tids_.countEach(tid, frequent_, std::span(counts).subspan(b * width + 1, frequent_.size()),
                      scratch_);
    } else {
      extensionsIn(tid, extensions);
    }
    extensionsAt[b + 1] = extensions.size();
  }
  c_.rows.total(counts);
  for (std::size_t b = 0; b < block_.size(); ++b) {
    const auto [k, index] = block_[b];
    const std::int64_t support = counts[b * width];
    c_.compare(k, index, support);
    if (support < c_.minSupport) continue;
    table_.items(k, index, items);
    if (summed_) {
      extensions.clear();
      for (std::size_t f = 0; f < frequent_.size(); ++f) {
        extensions.push_back({frequent_[f], counts[b * width + 1 + f]});
      }
      extensionsAt[b] = 0;
      extensionsAt[b + 1] = extensions.size();
    }
    for (std::size_t e = extensionsAt[b]; e < extensionsAt[b + 1]; ++e) {
      const int item = extensions[e].item;
      const std::int64_t extended = extensions[e].count;
      // The itemset's own items occur in all its transactions, so they would pass as extensions
      // unless left out.
      if (extended < c_.minSupport || std::ranges::binary_search(items, item)) continue;
      std::vector<int> superset = items;
      superset.insert(std::ranges::upper_bound(superset, item), item);
      c_.problems.add(table_.line(k, index),
                      "not maximal: " + c_.show(items) + " (support " + std::to_string(support) +
                          ") has the frequent superset " + c_.show(superset) + " (support " +
                          std::to_string(extended) + ")");
      break;
    }
    // An itemset found not maximal still covers its subsets.
    addCover(items);
  }
  block_.clear();
}

void MaximalWalk::addCover(std::span<const int> items) {
  // coverStart_ has one entry more than there are covers, so the first cover gets number 0.
  const auto m = static_cast<std::uint32_t>(coverStart_.size() - 1);
  for (int item : items) {
    const int rank = rank_[static_cast<std::size_t>(item)];
    coverRanks_.push_back(rank);
    if (rank >= 0) coversOf_[static_cast<std::size_t>(rank)].push_back(m);
  }
  // Ranks follow support, not item number, and holds and holdsAll need them ascending.
  std::sort(coverRanks_.begin() + static_cast<std::ptrdiff_t>(coverStart_.back()),
            coverRanks_.end());
  coverStart_.push_back(coverRanks_.size());
}

}  // namespace apriori::check
