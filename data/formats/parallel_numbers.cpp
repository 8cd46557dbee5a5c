// Item numbers on several threads (parallel_load.h): each block notes the
// numbers it holds, the notes are merged, and the rows are renumbered while
// they are joined.
#include <algorithm>
#include <climits>

#include "data/formats/block_parse.h"
#include "data/formats/numbers_presence.h"
#include "data/formats/parallel_load.h"
#include "data/formats/row_join.h"

namespace apriori::data::formats::detail {
namespace {

// Every number the blocks noted, ascending, once.
std::vector<std::int64_t> mergedNumbers(std::vector<NumberRows>& rows,
                                        const std::vector<NumberPresence>& presence, int threads) {
  // One incomplete table is enough to leave the table path, since a number missing from it would
  // be missing from the merge too.
  const bool complete = std::all_of(presence.begin(), presence.end(),
                                    [](const NumberPresence& p) { return p.complete; });
  const auto blocks = static_cast<long>(rows.size());
  if (!complete) {
    // Numbers too large for a table: each block's own, sorted, then merged.
    std::vector<std::vector<std::int64_t>> own(rows.size());
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
    // Each round writes its own element of `own`, sized beforehand, so the threads need no lock.
    for (long b = 0; b < blocks; ++b) {
      own[static_cast<std::size_t>(b)] = distinctNumbers(rows[static_cast<std::size_t>(b)].list);
    }
    std::vector<std::int64_t> numbers;
    for (const std::vector<std::int64_t>& part : own) {
      const auto middle = static_cast<std::ptrdiff_t>(numbers.size());
      numbers.insert(numbers.end(), part.begin(), part.end());
      // `middle` is an offset because the insert may move the storage. Both halves are ascending:
      // {1, 5} and {3, 5} merge into {1, 3, 5, 5}, and the erase then drops the second 5.
      std::inplace_merge(numbers.begin(), numbers.begin() + middle, numbers.end());
      numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }
    return numbers;
  }
  NumberPresence all;
  std::size_t largest = 0;
  for (const NumberPresence& p : presence) largest = std::max(largest, p.seen.size());
  all.seen.assign(largest, 0);
  // Slices of the table, each merged from every block by one thread.
  constexpr std::size_t kSlice = std::size_t{1} << 16;
  // Rounded up, so 65537 entries make two slices, and an empty table makes none.
  const auto slices = static_cast<long>((largest + kSlice - 1) / kSlice);
#pragma omp parallel for num_threads(threads) schedule(dynamic, 1)
  for (long s = 0; s < slices; ++s) {
    const std::size_t from = static_cast<std::size_t>(s) * kSlice;
    for (const NumberPresence& p : presence) {
      // A block's table may end before this slice starts: with 10 entries and `from` at 65536,
      // `to` is 10 and the inner loop does not run.
      const std::size_t to = std::min(from + kSlice, p.seen.size());
      for (std::size_t n = from; n < to; ++n) all.seen[n] |= p.seen[n];
    }
  }
  return notedNumbers(all);
}

}  // namespace

ParallelLoad numbersInBlocks(const BlockInput& input, const std::vector<std::uint64_t>& cuts,
                             const std::string& name, char separator, int threads) {
  const std::size_t count = cuts.size() - 1;
  std::vector<NumberRows> rows(count);
  std::vector<NumberPresence> presence(count);
  const BlockParse parsed = parseBlocks(
      input, cuts, name, threads, [&](BlockLines& lines, std::size_t k, LineCount lineCount) {
        // Blocks are parsed concurrently, so the callback touches nothing but slot k of `presence`
        // and `rows`.
        presence[k] = NumberPresence{};
        rows[k] = readNumberRows(lines.blocks(), name, separator, cuts[k + 1] - cuts[k],
                                 presence[k], lineCount);
        return rows[k].error;
      });
  ParallelLoad result;
  if (!tookParse(parsed, result)) return result;
  std::size_t transactions = 0;
  std::size_t items = 0;
  for (const NumberRows& part : rows) {
    // `offsets` has one entry more than there are rows.
    transactions += part.list.offsets.size() - 1;
    items += part.list.items.size();
  }
  // Checked on the sum, because blocks that each fit can exceed the limit together.
  if (transactions > static_cast<std::size_t>(INT_MAX)) {
    result.loaded.error = tooManyLines(name);
    return result;
  }
  // Must come before the lists are moved out of `rows`: without complete tables the numbers are
  // gathered from those lists.
  std::vector<std::int64_t> numbers = mergedNumbers(rows, presence, threads);
  presence.clear();
  std::vector<TransactionList> lists;
  lists.reserve(count);
  for (NumberRows& part : rows) lists.push_back(std::move(part.list));
  rows.clear();
  const NumberRanks ranks(numbers, items);
  TransactionList& list = result.loaded.list;
  // A number means the same in every block, so the block index is ignored. Ranks ascend with the
  // numbers, so renumbering keeps a row's order and the join need not sort: with numbers 2, 7 and
  // 9, the row 2 9 becomes 0 2.
  if (ranks.identity()) {
    joinRows(lists, list, threads, false, [](std::size_t, int number) { return number; });
  } else {
    joinRows(lists, list, threads, false,
             [&ranks](std::size_t, int number) { return ranks(number); });
  }
  // Read before the next line moves `numbers` away.
  list.numItems = static_cast<int>(numbers.size());
  result.loaded.labels = ItemLabels::numbers(std::move(numbers));
  return result;
}

}  // namespace apriori::data::formats::detail
