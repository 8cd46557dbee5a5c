/*
 * Puts the reported itemsets in order, then links each size to the next. The linking is a merge
 * that moves forward through both sizes once, so it relies on the sorting and the removal of
 * repeats having been done before.
 */
#include "check/verify_levels.h"

namespace apriori::check {

void sortAndDedupe(mining::ReportedItemsets& reported, std::int64_t minSupport,
                   VerifyProblems& problems) {
  containers::ItemsetTable& table = reported.table();
  table.sort();
  std::vector<int> items;
  table.dropRepeats([&](std::size_t k, std::size_t first, std::size_t again) {
    table.items(k, again, items);
    const std::int64_t firstLine = table.line(k, first);
    problems.add(table.line(k, again),
                 "duplicate: " + reported.show(items) + " is reported again" +
                     (firstLine > 0 ? " (first on line " + std::to_string(firstLine) + ")" : ""));
  });
  // Runs after the repeats are gone, so an itemset reported twice is named here at most once.
  for (std::size_t k = 0; k < table.levels(); ++k) {
    for (std::size_t i = 0; i < table.count(k); ++i) {
      const std::int64_t support = table.support(k, i);
      if (support >= minSupport) continue;
      table.items(k, i, items);
      problems.add(table.line(k, i), "infrequent: " + reported.show(items) +
                                         " reported with support " + std::to_string(support) +
                                         ", below the minimum " + std::to_string(minSupport));
    }
  }
}

LevelLinks::LevelLinks(const containers::ItemsetTable& table) {
  const std::size_t levels = table.levels();
  first_.resize(levels);
  orphans_.resize(levels);
  // Starts at size 1, so single items are never marked as orphans. Writing k + 1 < levels avoids
  // the unsigned wrap of levels - 1 on an empty table.
  for (std::size_t k = 1; k + 1 < levels; ++k) {
    const containers::ItemsetTable::Level parents = table.level(k);
    const containers::ItemsetTable::Level children = table.level(k + 1);
    if (parents.count == 0 && children.count == 0) continue;
    std::vector<std::uint32_t>& first = first_[k];
    first.resize(parents.count + 1);
    std::vector<bool> orphans;
    const std::size_t prefix = parents.stride();
    const auto order = [&](std::size_t j, std::size_t i) {
      return containers::compareRecords(children.record(j), parents.record(i), prefix);
    };
    const auto markOrphan = [&](std::size_t j) {
      if (orphans.empty()) orphans.resize(children.count, false);
      orphans[j] = true;
    };
    // With parents {1}, {3} and children {1,2}, {2,5}, {3,4}, first becomes 0, 2, 3 and child 1 is
    // an orphan; childEnd steps back over it, leaving {1} only child 0.
    std::size_t j = 0;
    for (std::size_t i = 0; i < parents.count; ++i) {
      for (; j < children.count && order(j, i) < 0; ++j) markOrphan(j);
      first[i] = static_cast<std::uint32_t>(j);
      while (j < children.count && order(j, i) == 0) ++j;
    }
    first[parents.count] = static_cast<std::uint32_t>(children.count);
    for (; j < children.count; ++j) markOrphan(j);
    orphans_[k + 1] = std::move(orphans);
  }
}

}  // namespace apriori::check
