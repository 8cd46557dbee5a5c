// The check of a result that claims every frequent itemset of minSize to
// maxSize items, minSize above 1 (verify.h). Its smaller itemsets are not
// reported, so there is no prefix tree to walk from: the checker enumerates
// the frequent itemsets itself (check/verify_frequent.h) and merges
// each size, in the ascending order the enumeration gives it, with the
// reported itemsets of that size. An enumerated itemset in range that is not
// reported is missing; a reported one the enumeration passes by is not
// frequent, and is recounted to say by how much.
#include <algorithm>

#include "check/verify_frequent.h"
#include "check/verify_prefix.h"
#include "check/verify_targets.h"

namespace apriori::check {

namespace {

struct Ref {
  std::size_t k;
  std::size_t index;
};

// Compares reported itemset i of `level` with `items` (the same size).
int compareWith(const containers::ItemsetTable::Level& level, std::size_t i,
                std::span<const int> items) {
  for (std::size_t j = 0; j < items.size(); ++j) {
    const int item = level.item(i, j);
    if (item != items[j]) return item < items[j] ? -1 : 1;
  }
  return 0;
}

}  // namespace

SizedFigures checkSizedAllTarget(const CheckContext& context, const TidIndex& tids) {
  const containers::ItemsetTable& table = context.table();
  if (table.count(0) > 0) context.compare(0, 0, context.transactions());
  std::vector<std::size_t> cursors(table.levels(), 0);
  std::vector<Ref> passed;  // reported itemsets the enumeration did not meet
  SizedFigures figures;
  const FrequentFigures enumerated =
      enumerateFrequent(context.rows, tids, context.itemCounts, context.minSupport, context.maxSize,
                        [&](std::span<const int> items, std::int64_t support) {
                          const std::size_t k = items.size();
                          if (!context.withinSizes(k)) return;
                          ++figures.frequent;
                          if (k >= table.levels()) return context.missing(items, support);
                          const containers::ItemsetTable::Level level = table.level(k);
                          std::size_t& cursor = cursors[k];
                          while (cursor < level.count && compareWith(level, cursor, items) < 0) {
                            passed.push_back({k, cursor++});
                          }
                          if (cursor < level.count && compareWith(level, cursor, items) == 0) {
                            context.compare(k, cursor++, support);
                          } else {
                            context.missing(items, support);
                          }
                        });
  figures.counted = enumerated.counted;
  for (std::size_t k = 1; k < table.levels(); ++k) {
    for (std::size_t i = cursors[k]; i < table.count(k); ++i) passed.push_back({k, i});
  }
  std::ranges::sort(passed, [](const Ref& a, const Ref& b) {
    return a.k != b.k ? a.k < b.k : a.index < b.index;
  });
  CountBuffer<Ref> buffer(context.rows, [&](const Ref& ref, std::int64_t count) {
    context.compare(ref.k, ref.index, count);
  });
  PrefixTids prefix(tids);
  std::vector<int> items;
  for (const Ref& ref : passed) {
    table.items(ref.k, ref.index, items);
    buffer.add(ref, prefix.of(items).count);
  }
  buffer.flush();
  figures.recounted = static_cast<std::int64_t>(passed.size());
  return figures;
}

}  // namespace apriori::check
