/*
 * Sorts the reported itemsets into levels and drops, with a problem line, those that later steps
 * could not index or would count twice. sortIntoLevels rejects out-of-range and repeated items,
 * files the rest by size with items ascending, and passes each level to sortLevel, which orders it
 * and removes duplicates. The order made there is the one VerifyLevel::contains searches by.
 */
#include "mining/check/verify_levels.h"

#include <algorithm>
#include <numeric>

#include "mining/frequent_itemsets.h"

namespace {

// Sorts one level's itemsets, keeps the first report of each and names the
// others as duplicates; names supports below the minimum.
void sortLevel(VerifyLevel& level, std::span<const ReportedItemset> reported,
               std::int64_t minSupport, VerifyProblems& problems) {
  std::vector<std::size_t> order(level.count());
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices, since the items lie flat in one array. Being stable, it leaves equal itemsets
  // in the order reported, so the first report is the one kept.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    return std::ranges::lexicographical_compare(level.at(a), level.at(b));
  });
  VerifyLevel unique;
  unique.size = level.size;
  for (std::size_t i : order) {
    const ReportedItemset& r = reported[level.source[i]];
    // Equal itemsets are now neighbours, so comparing with the last one kept is enough; three
    // reports of one itemset give two problems.
    if (unique.count() > 0 && std::ranges::equal(unique.at(unique.count() - 1), level.at(i))) {
      const ReportedItemset& first = reported[unique.source.back()];
      problems.add(
          r, "duplicate: " + showItemset(r.items) + " is reported again" +
                 (first.line > 0 ? " (first on line " + std::to_string(first.line) + ")" : ""));
      continue;
    }
    const std::span<const int> items = level.at(i);
    unique.items.insert(unique.items.end(), items.begin(), items.end());
    unique.source.push_back(level.source[i]);
    // The itemset stays in the level despite its low support, so its recount and its subsets are
    // still checked.
    if (r.support < minSupport) {
      problems.add(r, "infrequent: " + showItemset(r.items) + " reported with support " +
                          std::to_string(r.support) + ", below the minimum " +
                          std::to_string(minSupport));
    }
  }
  level = std::move(unique);
}

}  // namespace

void VerifyProblems::add(const ReportedItemset& at, const std::string& text) {
  add(at.line > 0 ? "line " + std::to_string(at.line) + ": " + text : text);
}

void VerifyProblems::add(const std::string& text) {
  // The count goes on past the limit: with a limit of 5, the seventh problem is counted but not
  // stored.
  if (count_++ < limit_) shown_.push_back(text);
}

bool VerifyLevel::contains(std::span<const int> itemset) const {
  std::size_t low = 0;
  std::size_t high = count();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (std::ranges::lexicographical_compare(at(mid), itemset)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // `low` equals count() when every stored itemset sorts before the one sought, so the bound is
  // tested before the read.
  return low < count() && std::ranges::equal(at(low), itemset);
}

std::vector<VerifyLevel> sortIntoLevels(std::span<const ReportedItemset> reported, int numItems,
                                        std::int64_t minSupport, VerifyProblems& problems) {
  std::size_t largest = 0;
  for (const ReportedItemset& r : reported) largest = std::max(largest, r.items.size());
  // Sizes 0 to `largest` plus one empty level on top: a largest size of 3 gives levels 0 to 4.
  // Even an empty list gets levels 0 and 1.
  std::vector<VerifyLevel> levels(largest + 2);
  for (std::size_t k = 0; k < levels.size(); ++k) levels[k].size = k;
  std::vector<int> sorted;
  for (std::size_t i = 0; i < reported.size(); ++i) {
    const ReportedItemset& r = reported[i];
    const auto outside =
        std::ranges::find_if(r.items, [&](int item) { return item < 0 || item >= numItems; });
    if (outside != r.items.end()) {
      problems.add(r, "item out of range: " + showItemset(r.items) + " holds item " +
                          std::to_string(*outside) +
                          (numItems > 0 ? ", outside 0.." + std::to_string(numItems - 1) +
                                              " (the data has " + showCount(numItems, "item") + ")"
                                        : ", but the data has no items"));
      continue;
    }
    // Works on a copy, so that messages can show the items in the order reported.
    sorted.assign(r.items.begin(), r.items.end());
    std::ranges::sort(sorted);
    const auto twice = std::ranges::adjacent_find(sorted);
    if (twice != sorted.end()) {
      problems.add(r, "repeated item: " + showItemset(r.items) + " holds item " +
                          std::to_string(*twice) + " more than once");
      continue;
    }
    VerifyLevel& level = levels[sorted.size()];
    level.items.insert(level.items.end(), sorted.begin(), sorted.end());
    level.source.push_back(i);
  }
  for (VerifyLevel& level : levels) sortLevel(level, reported, minSupport, problems);
  return levels;
}

std::string showCount(std::int64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}
