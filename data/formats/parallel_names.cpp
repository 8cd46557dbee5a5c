// Named items on several threads (parallel_load.h): each block interns its
// names in a table of its own and drops the repeats within its rows; the
// tables are merged in file order (which keeps where each name first
// stands), every name gets its id in byte order as the serial reader gives
// it, and the rows are renumbered and sorted while they are joined.
#include <algorithm>
#include <climits>
#include <new>

#include "data/formats/block_parse.h"
#include "data/formats/parallel_load.h"
#include "data/formats/readers.h"
#include "data/formats/row_join.h"

namespace apriori::data::formats::detail {
namespace {

// Each row sorted, without repeats, moved down over the repeats before it.
void uniqueRows(TransactionList& list) {
  std::size_t kept = 0;
  for (std::size_t t = 0; t + 1 < list.offsets.size(); ++t) {
    const auto first = list.items.begin() + static_cast<std::ptrdiff_t>(list.offsets[t]);
    const auto last = list.items.begin() + static_cast<std::ptrdiff_t>(list.offsets[t + 1]);
    std::sort(first, last);
    const auto unique = std::unique(first, last);
    const auto out = list.items.begin() + static_cast<std::ptrdiff_t>(kept);
    list.offsets[t] = kept;
    kept = static_cast<std::size_t>(std::move(first, unique, out) - list.items.begin());
  }
  list.items.resize(kept);
  list.offsets.back() = kept;
}

}  // namespace

ParallelLoad namesInBlocks(const BlockInput& input, const std::vector<std::uint64_t>& cuts,
                           const std::string& name, char separator, int threads) {
  const std::size_t count = cuts.size() - 1;
  std::vector<NameRows> rows(count);
  const BlockParse parsed = parseBlocks(
      input, cuts, name, threads, [&](BlockLines& lines, std::size_t k, LineCount lineCount) {
        rows[k] = readNameRows(lines.blocks(), name, separator, cuts[k + 1] - cuts[k], lineCount);
        if (rows[k].error.empty()) uniqueRows(rows[k].list);
        return rows[k].error;
      });
  ParallelLoad result;
  if (!tookParse(parsed, result)) return result;
  std::size_t transactions = 0;
  for (const NameRows& part : rows) transactions += part.list.offsets.size() - 1;
  if (transactions > static_cast<std::size_t>(INT_MAX)) {
    result.loaded.error = tooManyLines(name);
    return result;
  }
  // One table in file order: a name's first block holds its first place.
  NameIndex names;
  std::vector<Position> firstSeen;
  std::vector<std::vector<int>> toMerged(count);
  std::int64_t linesBefore = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const NameIndex& own = rows[k].names;
    toMerged[k].resize(static_cast<std::size_t>(own.size()));
    for (int id = 0; id < own.size(); ++id) {
      const int merged = names.intern(own.name(id));
      toMerged[k][static_cast<std::size_t>(id)] = merged;
      if (static_cast<std::size_t>(merged) == firstSeen.size()) {
        Position at = rows[k].firstSeen[static_cast<std::size_t>(id)];
        at.line += linesBefore;
        firstSeen.push_back(at);
      }
    }
    linesBefore += parsed.lines[k];
    rows[k].names = NameIndex{};
  }
  NameOrder order = orderOfNames(names);
  const std::vector<int>& rank = order.rank;
  std::vector<std::string>& labels = order.labels;
  for (std::vector<int>& ids : toMerged) {
    for (int& id : ids) id = rank[static_cast<std::size_t>(id)];
  }
  std::vector<TransactionList> lists;
  lists.reserve(count);
  for (NameRows& part : rows) lists.push_back(std::move(part.list));
  rows.clear();
  TransactionList& list = result.loaded.list;
  joinRows(lists, list, threads, true, [&toMerged](std::size_t k, int id) {
    return toMerged[k][static_cast<std::size_t>(id)];
  });
  list.numItems = names.size();
  result.loaded.labels = ItemLabels::names(std::move(labels));
  result.loaded.firstSeen = byRank(firstSeen, rank);
  return result;
}

}  // namespace apriori::data::formats::detail
