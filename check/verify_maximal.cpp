// The check of a result that claims the maximal frequent itemsets (verify.h).
// First, for each reported itemset X in blocks: its support and that of X
// plus each frequent item (none may be frequent). Then a depth-first search
// over the frequent itemsets, items in ascending order of support as in
// MAFIA: at each itemset the frequent extensions among its tail are counted;
// an extension in all of its transactions joins it at once (every maximal
// superset holds it); a branch whose itemsets all lie within one reported
// frequent itemset (the itemset plus its whole tail) is skipped. What is left
// with no frequent extension and within no reported itemset is a frequent
// itemset no reported one covers: it is grown to a maximal one, named, and
// covers from then on. Counts of each step are added over the processes.
// Sizes: maximal itemsets are those among all frequent itemsets, then kept by
// size, as the miners deliver them; one found outside the sizes is not named
// but covers like the others.
// Sparse data (many frequent items, few meeting in a row): one process alone
// counts a reported itemset's extensions, and grows an uncovered one, from
// its rows; the single items' extensions in the search are their frequent
// pairs (counted from the rows), and the reported itemsets covering an item
// are indexed by it, so that nothing costs the square of the frequent items.
#include <algorithm>

#include "check/verify_maximal_walk.h"

namespace apriori::check {

MaximalFigures MaximalWalk::run() {
  for (std::size_t k = 0; k < table_.levels(); ++k) {
    for (std::size_t i = 0; i < table_.count(k); ++i) {
      block_.push_back({k, i});
      if (block_.size() * width() >= kBlock) countBlock();
    }
  }
  countBlock();
  if (c_.transactions() >= c_.minSupport) search();
  return figures_;
}

void MaximalWalk::expand(Node& node, std::span<const int> candidates) {
  std::vector<int>& items = candidateItems_;
  items.clear();
  for (int r : candidates) items.push_back(order_[static_cast<std::size_t>(r)]);
  std::vector<std::int64_t> counts(items.size());
  tids_.countEach(node.tid, items, counts, scratch_);
  c_.rows.total(counts);
  figures_.searched += static_cast<std::int64_t>(counts.size());
  node.tail.clear();
  node.tailSupport.clear();
  node.next = 0;
  for (std::size_t j = 0; j < candidates.size(); ++j) {
    if (counts[j] < c_.minSupport) continue;
    if (counts[j] == node.support) {
      node.items.push_back(items[j]);
      std::erase_if(node.covers, [&](std::uint32_t m) { return !holds(m, candidates[j]); });
      // Its transactions are the node's: nothing to intersect.
    } else {
      node.tail.push_back(candidates[j]);
      node.tailSupport.push_back(counts[j]);
    }
  }
}

void MaximalWalk::search() {
  std::vector<Node> stack(1);
  Node& root = stack[0];
  tids_.all(root.tid);
  root.support = c_.transactions();
  for (std::uint32_t m = 0; m + 1 < coverStart_.size(); ++m) root.covers.push_back(m);
  std::vector<int> all(order_.size());
  for (std::size_t r = 0; r < all.size(); ++r) all[r] = static_cast<int>(r);
  expand(root, all);
  // The single items' frequent partners, by rank: the only candidates of
  // their extensions (the others' pairs are below the minimum).
  partners_.assign(order_.size(), {});
  for (const VerifyCounter::PairCount& pair : c_.rows.frequentPairs(frequent_, c_.minSupport)) {
    const int a = rank_[static_cast<std::size_t>(pair.first)];
    const int b = rank_[static_cast<std::size_t>(pair.second)];
    partners_[static_cast<std::size_t>(std::min(a, b))].push_back(std::max(a, b));
  }
  for (std::vector<int>& later : partners_) std::ranges::sort(later);
  std::size_t depth = 0;
  if (!settle(stack, depth)) return;
  for (;;) {
    Node& node = stack[depth];
    if (node.next >= node.tail.size()) {
      if (depth == 0) return;
      --depth;
      continue;
    }
    const std::size_t j = node.next++;
    if (stack.size() <= depth + 1) stack.resize(depth + 2);
    Node& parent = stack[depth];
    Node& child = stack[depth + 1];
    const int rank = parent.tail[j];
    const int item = order_[static_cast<std::size_t>(rank)];
    child.items = parent.items;
    child.items.push_back(item);
    child.support = parent.tailSupport[j];
    tids_.intersect(parent.tid, item, child.tid);
    child.covers.clear();
    std::vector<int> rest;
    if (depth == 0 && parent.items.empty()) {
      // Below the root: the reported itemsets holding the item, and the
      // partners among the root's later tail; the rest are counted as ruled out.
      child.covers = coversOf_[static_cast<std::size_t>(rank)];
      const auto later = parent.tail.begin() + static_cast<std::ptrdiff_t>(j) + 1;
      std::ranges::set_intersection(
          later, parent.tail.end(), partners_[static_cast<std::size_t>(rank)].begin(),
          partners_[static_cast<std::size_t>(rank)].end(), std::back_inserter(rest));
      figures_.searched += (parent.tail.end() - later) - static_cast<std::ptrdiff_t>(rest.size());
    } else {
      for (std::uint32_t m : parent.covers) {
        if (holds(m, rank)) child.covers.push_back(m);
      }
      rest.assign(parent.tail.begin() + static_cast<std::ptrdiff_t>(j) + 1, parent.tail.end());
    }
    expand(child, rest);
    ++depth;
    if (!settle(stack, depth)) --depth;
  }
}

bool MaximalWalk::settle(std::vector<Node>& stack, std::size_t depth) {
  Node& node = stack[depth];
  for (std::uint32_t m : node.covers) {
    if (holdsAll(m, node.tail)) return false;
  }
  if (!node.tail.empty()) return true;
  if (!node.items.empty()) growAndName(stack, depth);
  return false;
}

void MaximalWalk::growAndName(std::vector<Node>& stack, std::size_t depth) {
  std::vector<int> items = stack[depth].items;
  TidSet tid = stack[depth].tid;
  std::int64_t support = stack[depth].support;
  std::vector<int> others;
  std::vector<std::int64_t> counts;
  TidSet next;
  std::vector<ItemCount> found;
  for (;;) {
    int item = -1;
    if (summed_) {
      others.clear();
      for (int o : order_) {
        if (std::ranges::find(items, o) == items.end()) others.push_back(o);
      }
      counts.assign(others.size(), 0);
      tids_.countEach(tid, others, counts, scratch_);
      c_.rows.total(counts);
      figures_.searched += static_cast<std::int64_t>(counts.size());
      const auto frequent =
          std::ranges::find_if(counts, [&](std::int64_t count) { return count >= c_.minSupport; });
      if (frequent == counts.end()) break;
      item = others[static_cast<std::size_t>(frequent - counts.begin())];
      support = *frequent;
    } else {
      // The first in order_ (of the least support) of those frequent with it.
      found.clear();
      extensionsIn(tid, found);
      figures_.searched += static_cast<std::int64_t>(order_.size() - items.size());
      int best = -1;
      for (const ItemCount& e : found) {
        const int rank = rank_[static_cast<std::size_t>(e.item)];
        if (std::ranges::find(items, e.item) != items.end()) continue;
        if (best < 0 ||
            rank < rank_[static_cast<std::size_t>(found[static_cast<std::size_t>(best)].item)]) {
          best = static_cast<int>(&e - found.data());
        }
      }
      if (best < 0) break;
      item = found[static_cast<std::size_t>(best)].item;
      support = found[static_cast<std::size_t>(best)].count;
    }
    items.push_back(item);
    tids_.intersect(tid, item, next);
    std::swap(tid, next);
  }
  std::ranges::sort(items);
  // Outside the sizes it is rightly absent, and covers all the same.
  if (c_.withinSizes(items.size())) {
    c_.problems.add("missing: maximal " + c_.show(items) + " (support " + std::to_string(support) +
                    ") is not reported");
  }
  addCover(items);
  const auto m = static_cast<std::uint32_t>(coverStart_.size() - 2);
  for (std::size_t d = 0; d <= depth; ++d) stack[d].covers.push_back(m);
}

MaximalFigures checkMaximalTarget(const CheckContext& context, const TidIndex& tids) {
  return MaximalWalk(context, tids).run();
}

}  // namespace apriori::check
