#include "check/verify_frequent.h"

#include <vector>

namespace apriori::check {

namespace {

// A prefix on the stack: its transactions and its frequent extensions.
struct Node {
  TidSet tid;
  std::vector<int> tail;  // items after the prefix's last, frequent with it, ascending
  std::vector<std::int64_t> supports;
  std::size_t next = 0;
};

}  // namespace

FrequentFigures enumerateFrequent(
    const VerifyCounter& rows, const TidIndex& tids, std::span<const std::int64_t> itemCounts,
    std::int64_t minSupport, std::size_t maxSize,
    const std::function<void(std::span<const int> items, std::int64_t support)>& visit) {
  FrequentFigures figures;
  std::vector<Node> stack(1);
  Node& root = stack[0];
  // The last count is the number of transactions.
  for (std::size_t item = 0; item + 1 < itemCounts.size(); ++item) {
    if (itemCounts[item] >= minSupport) {
      root.tail.push_back(static_cast<int>(item));
      root.supports.push_back(itemCounts[item]);
    }
  }
  tids.all(root.tid);
  // The single items' extensions: the frequent pairs, by their first item.
  const std::vector<VerifyCounter::PairCount> pairs =
      maxSize == 1 ? std::vector<VerifyCounter::PairCount>{}
                   : rows.frequentPairs(root.tail, minSupport);
  std::size_t nextPair = 0;
  const auto f = static_cast<std::int64_t>(root.tail.size());
  if (maxSize != 1) figures.counted += f * (f - 1) / 2;
  // A stack frame per size, allocated once: no reference into it moves.
  stack.resize(root.tail.size() + 1);
  std::vector<int> items;  // the prefix of the node at the top
  std::vector<std::int64_t> counts;
  TidScratch scratch;
  std::size_t depth = 0;
  for (;;) {
    Node& node = stack[depth];
    if (node.next == node.tail.size()) {
      if (depth == 0) break;
      --depth;
      items.pop_back();
      continue;
    }
    const std::size_t j = node.next++;
    items.push_back(node.tail[j]);
    ++figures.frequent;
    visit(items, node.supports[j]);
    const std::span<const int> rest = std::span<const int>(node.tail).subspan(j + 1);
    if (rest.empty() || (maxSize > 0 && items.size() >= maxSize)) {
      items.pop_back();
      continue;
    }
    Node& child = stack[depth + 1];
    child.tail.clear();
    child.supports.clear();
    child.next = 0;
    if (depth == 0) {
      // Pairs come in ascending order, the singles too.
      while (nextPair < pairs.size() && pairs[nextPair].first == node.tail[j]) {
        child.tail.push_back(pairs[nextPair].second);
        child.supports.push_back(pairs[nextPair].count);
        ++nextPair;
      }
      if (!child.tail.empty()) tids.intersect(node.tid, node.tail[j], child.tid);
    } else {
      tids.intersect(node.tid, node.tail[j], child.tid);
      counts.resize(rest.size());
      tids.countEach(child.tid, rest, counts, scratch);
      rows.total(counts);
      figures.counted += static_cast<std::int64_t>(counts.size());
      for (std::size_t c = 0; c < rest.size(); ++c) {
        if (counts[c] < minSupport) continue;
        child.tail.push_back(rest[c]);
        child.supports.push_back(counts[c]);
      }
    }
    if (child.tail.empty()) {
      items.pop_back();
      continue;
    }
    ++depth;
  }
  return figures;
}

}  // namespace apriori::check
