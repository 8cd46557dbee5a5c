#include "mining/designs/eclat/layout.h"

#include <algorithm>

#include "mining/parallel.h"

namespace {

// Items per block when a loop over the items runs on several threads.
constexpr std::size_t kItemBlock = 4096;

// The rows cut into chunks of about the same number of items: chunk c is
// rows [begin[c], begin[c + 1]).
std::vector<std::size_t> cutRows(const TransactionList& data, int threads, std::size_t items,
                                 std::size_t parallelCells) {
  const std::size_t cells = data.items.size();
  const auto rows = static_cast<std::size_t>(data.numTransactions());
  std::size_t chunks = 1;
  // Each chunk keeps a count per item: a chunk is worth it only when it
  // holds several times more cells than that.
  if (teamSize(threads) > 1 && cells >= parallelCells)
    chunks = std::clamp<std::size_t>(cells / (4 * std::max<std::size_t>(items, 1)), 1,
                                     static_cast<std::size_t>(teamSize(threads)));
  std::vector<std::size_t> begin(chunks + 1, rows);
  for (std::size_t c = 0; c < chunks; ++c) {
    const std::size_t cell = cells / chunks * c;
    begin[c] = static_cast<std::size_t>(
        std::lower_bound(data.offsets.begin(), data.offsets.end() - 1, cell) -
        data.offsets.begin());
  }
  begin[0] = 0;
  return begin;
}

// body(begin, end) over [0, n) in blocks, on several threads when n is large.
template <class Body>
void overBlocks(std::size_t n, int threads, Body&& body) {
  const std::size_t blocks = (n + kItemBlock - 1) / kItemBlock;
  parallelFor(blocks, n >= 16 * kItemBlock ? threads : 1, 1,
              [&](std::size_t b) { body(b * kItemBlock, std::min(n, (b + 1) * kItemBlock)); });
}

}  // namespace

EclatLayout buildEclatLayout(const TransactionList& data, int threads, std::size_t parallelCells) {
  EclatLayout layout;
  const auto items = static_cast<std::size_t>(std::max(0, data.numItems));
  const std::vector<std::size_t> begin = cutRows(data, threads, items, parallelCells);
  const std::size_t chunks = begin.size() - 1;
  const int team = chunks > 1 ? threads : 1;
  const std::size_t* offsets = data.offsets.data();
  const int* cells = data.items.data();

  // at[c * items + i]: first chunk c's count of item i, then where chunk c's
  // stretch of item i's tid list begins.
  std::vector<std::size_t> at(chunks * items, 0);
  parallelFor(chunks, team, 1, [&](std::size_t c) {
    std::size_t* count = at.data() + c * items;
    for (std::size_t k = offsets[begin[c]]; k < offsets[begin[c + 1]]; ++k)
      ++count[static_cast<std::size_t>(cells[k])];
  });
  std::vector<std::uint64_t> keys(items);
  overBlocks(items, team, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      std::uint64_t support = 0;
      for (std::size_t c = 0; c < chunks; ++c) support += at[c * items + i];
      keys[i] = support << 32 | i;
    }
  });
  // By support, then by item number: one comparison of integers.
  std::sort(keys.begin(), keys.end());

  layout.itemOfRank.resize(items);
  layout.tidStart.resize(items + 1);
  std::vector<int> rankOfItem(items);
  layout.tidStart[0] = 0;
  for (std::size_t r = 0; r < items; ++r) {
    const auto item = static_cast<std::uint32_t>(keys[r]);
    layout.itemOfRank[r] = static_cast<int>(item);
    rankOfItem[item] = static_cast<int>(r);
    layout.tidStart[r + 1] = layout.tidStart[r] + (keys[r] >> 32);
  }
  keys = {};
  overBlocks(items, team, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      std::size_t next = layout.tidStart[static_cast<std::size_t>(rankOfItem[i])];
      for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t count = at[c * items + i];
        at[c * items + i] = next;
        next += count;
      }
    }
  });

  // Each chunk, in one region (a region of a few milliseconds pays its
  // wake-ups again, and on a busy machine a thread that spun while it
  // waited may have lost its core): its stretch of every tid list, rows
  // ascending, its rows' starts set where the rows end; then its rows from
  // its own stretches, rank by rank upwards, each row written from its end
  // (descending ranks; each start is back in place once its row is full).
  // at[c * items + i] stays where chunk c's stretch of item i's list begins.
  const auto rows = static_cast<std::size_t>(data.numTransactions());
  layout.tids.resize(data.items.size());
  layout.rowStart.resize(rows + 1);
  layout.rowStart[rows] = data.items.size();
  layout.rowRanks.resize(data.items.size());
  std::vector<std::size_t> cursors(chunks * items);
  std::uint32_t* tids = layout.tids.data();
  std::size_t* rowStart = layout.rowStart.data();
  int* ranks = layout.rowRanks.data();
  parallelFor(chunks, team, 1, [&](std::size_t c) {
    const std::size_t* from = at.data() + c * items;
    std::size_t* write = cursors.data() + c * items;
    std::copy(from, from + items, write);
    for (std::size_t t = begin[c]; t < begin[c + 1]; ++t) {
      for (std::size_t k = offsets[t]; k < offsets[t + 1]; ++k)
        tids[write[static_cast<std::size_t>(cells[k])]++] = static_cast<std::uint32_t>(t);
      rowStart[t] = offsets[t + 1];
    }
    for (std::size_t r = 0; r < items; ++r) {
      const auto i = static_cast<std::size_t>(layout.itemOfRank[r]);
      for (std::size_t k = from[i]; k < write[i]; ++k)
        ranks[--rowStart[tids[k]]] = static_cast<int>(r);
    }
  });
  return layout;
}
