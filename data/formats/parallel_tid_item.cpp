// Transaction id and item pairs on several threads (parallel_load.h): each
// block interns its ids and items in tables of its own; the tables are
// merged in file order, which keeps both the order the transactions first
// appear in and where each item and id first stands, and the pairs of every
// block, renumbered, are grouped into transactions as on one thread. Only
// the first block may hold the header; when it holds no line at all, the
// header may lie further on, and the file is read on one thread instead.
#include <climits>

#include "data/formats/block_parse.h"
#include "data/formats/parallel_load.h"
#include "data/formats/readers.h"

namespace apriori::data::formats::detail {
namespace {

// Interns every name of `own` into `merged`: the merged id of each own id.
std::vector<int> mergeNames(const NameIndex& own, NameIndex& merged) {
  std::vector<int> ids(static_cast<std::size_t>(own.size()));
  for (int id = 0; id < own.size(); ++id)
    ids[static_cast<std::size_t>(id)] = merged.intern(own.name(id));
  return ids;
}

}  // namespace

std::optional<ParallelLoad> tidItemInBlocks(const BlockInput& input,
                                            const std::vector<std::uint64_t>& cuts,
                                            const std::string& name, const FormatOptions& options,
                                            int threads) {
  const std::size_t count = cuts.size() - 1;
  std::vector<TidItemRows> rows(count);
  const BlockParse parsed = parseBlocks(
      input, cuts, name, threads, [&](BlockLines& lines, std::size_t k, LineCount lineCount) {
        rows[k] = readTidItemRows(lines.blocks(), name, options.separator, options.header && k == 0,
                                  lineCount);
        return rows[k].error;
      });
  ParallelLoad result;
  // A fault after a header the first block never reached may not be one.
  if (!parsed.ok() && options.header && rows[0].headerPending && !parsed.endedAt) {
    return std::nullopt;
  }
  if (!tookParse(parsed, result)) return result;
  if (options.header && rows[0].headerPending) return std::nullopt;
  TidItemRows all;
  std::int64_t linesBefore = 0;
  for (std::size_t k = 0; k < count; ++k) {
    TidItemRows& part = rows[k];
    const std::vector<int> tids = mergeNames(part.tids, all.tids);
    const std::vector<int> items = mergeNames(part.items, all.items);
    for (std::size_t id = 0; id < items.size(); ++id) {
      if (static_cast<std::size_t>(items[id]) != all.itemsAt.size()) continue;
      Position at = part.itemsAt[id];
      at.line += linesBefore;
      all.itemsAt.push_back(at);
    }
    for (std::size_t id = 0; id < tids.size(); ++id) {
      if (static_cast<std::size_t>(tids[id]) != all.tidLines.size()) continue;
      all.tidLines.push_back(part.tidLines[id] + linesBefore);
      all.tidItems.push_back(items[static_cast<std::size_t>(part.tidItems[id])]);
    }
    for (const int tid : part.pairTids) all.pairTids.push_back(tids[static_cast<std::size_t>(tid)]);
    for (const int item : part.pairItems) {
      all.pairItems.push_back(items[static_cast<std::size_t>(item)]);
    }
    linesBefore += parsed.lines[k];
    part = TidItemRows{};
  }
  if (all.tids.size() > INT_MAX - 1) {
    result.loaded.error = tooManyLines(name);
    return result;
  }
  result.loaded = tidItemTransactions(all);
  return result;
}

}  // namespace apriori::data::formats::detail
