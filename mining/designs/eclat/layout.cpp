#include "mining/designs/eclat/layout.h"

#include <algorithm>
#include <memory>

#include "mining/parallel.h"

namespace apriori::mining {

namespace {

// Items per block when a loop over the items runs on several threads.
constexpr std::size_t kItemBlock = 4096;

// At most this many bytes of the root's pair triangles counted at once.
constexpr std::size_t kPairBudget = std::size_t{64} << 20;

// Threads for work of about `steps` steps: one below the bound.
int threadsFor(std::uint64_t steps, int threads, std::size_t parallelCells) {
  return steps >= parallelCells ? threads : 1;
}

// The rows cut into chunks of about the same number of items: chunk c is
// rows [begin[c], begin[c + 1]).
std::vector<std::size_t> cutRows(const data::TransactionList& data, int threads, std::size_t items,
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

EclatLayout buildEclatLayout(const data::TransactionList& data, int threads,
                             std::size_t parallelCells) {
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

std::vector<std::uint32_t> countPairs(const RootData& data, int first, int end, int threads,
                                      std::size_t parallelCells) {
  const auto f = static_cast<std::size_t>(end - first);
  std::vector<std::uint32_t> counts(f * (f - 1) / 2, 0);
  const int* ranks = data.rowRanks.data();
  const std::size_t* rowStart = data.rowStart.data();
  const std::size_t cells =
      data.tidStart[static_cast<std::size_t>(end)] - data.tidStart[static_cast<std::size_t>(first)];
  // Several threads count the rows in chunks, each into a triangle of its
  // own (the first one into `counts`), summed at the end: as many chunks as
  // the memory budget allows, and as the pairs to count outweigh clearing
  // and summing the triangles.
  const std::size_t triangle = counts.size();
  const auto rows = static_cast<std::size_t>(data.numTransactions);
  const double pairs = static_cast<double>(cells) * static_cast<double>(cells) /
                       static_cast<double>(2 * std::max<std::size_t>(rows, 1));
  std::size_t chunks = 1;
  if (teamSize(threadsFor(cells, threads, parallelCells)) > 1 && triangle > 0) {
    const double worth = std::min(static_cast<double>(kPairBudget / (4 * triangle)),
                                  pairs / static_cast<double>(4 * triangle));
    chunks = std::clamp<std::size_t>(static_cast<std::size_t>(worth), 1,
                                     static_cast<std::size_t>(teamSize(threads)));
  }
  std::vector<std::unique_ptr<std::uint32_t[]>> more(chunks - 1);
  parallelFor(chunks, static_cast<int>(chunks), 1, [&](std::size_t c) {
    std::uint32_t* into = counts.data();
    if (c > 0) {
      more[c - 1].reset(new std::uint32_t[triangle]);
      into = more[c - 1].get();
      std::fill(into, into + triangle, 0);
    }
    const std::size_t rowBegin = rows * c / chunks, rowEnd = rows * (c + 1) / chunks;
    for (std::size_t t = rowBegin; t < rowEnd; ++t) {
      // Rows are descending: skip the ranks from `end` up, stop below `first`.
      const int* p = ranks + rowStart[t];
      const int* q = ranks + rowStart[t + 1];
      while (p != q && *p >= end) ++p;
      const int* top = p;
      while (p != q && *p >= first) ++p;
      // Each rank a of the row with every rank above it, a's counts in a row.
      for (const int* lower = p; lower-- > top;) {
        const auto a = static_cast<std::size_t>(*lower - first);
        std::uint32_t* row = into + a * (2 * f - a - 1) / 2 - a - 1;
        for (const int* r = top; r < lower; ++r) ++row[*r - first];
      }
    }
  });
  if (chunks > 1) {
    constexpr std::size_t kBlock = std::size_t{1} << 16;
    parallelFor((triangle + kBlock - 1) / kBlock, threads, 1, [&](std::size_t b) {
      const std::size_t to = std::min(triangle, (b + 1) * kBlock);
      for (const auto& part : more) {
        for (std::size_t i = b * kBlock; i < to; ++i) counts[i] += part[i];
      }
    });
  }
  return counts;
}

EclatClass buildRoot(const RootData& data, int first, int end, EclatForm form, Arena& arena,
                     int threads, std::size_t parallelCells) {
  const auto m = static_cast<std::size_t>(end - first);
  SetEntry* entries = arena.allocate<SetEntry>(m);
  const auto n = static_cast<std::uint32_t>(data.numTransactions);
  const std::size_t words = (std::size_t{n} + 63) / 64;
  const auto listOf = [&](std::size_t k) {
    return data.tids.data() + data.tidStart[static_cast<std::size_t>(first) + k];
  };
  const auto sizeOf = [&](std::size_t k) {
    const std::size_t r = static_cast<std::size_t>(first) + k;
    return static_cast<std::uint32_t>(data.tidStart[r + 1] - data.tidStart[r]);
  };
  // One block for every set, each on cache lines of its own for bitsets, so
  // that the threads fill their entries without touching the arena.
  const std::size_t stride = (words + 7) / 8 * 8;
  std::uint64_t* bitBlock = nullptr;
  std::uint32_t* diffBlock = nullptr;
  std::vector<std::size_t> diffAt;
  std::uint64_t work = 0;
  if (form == EclatForm::bitsets) {
    bitBlock = arena.allocate<std::uint64_t>(m * stride, 64);
    work = std::uint64_t{m} * stride;
  } else if (form == EclatForm::diffsets) {
    diffAt.resize(m + 1, 0);
    for (std::size_t k = 0; k < m; ++k) diffAt[k + 1] = diffAt[k] + (n - sizeOf(k));
    diffBlock = arena.allocate<std::uint32_t>(diffAt[m]);
    work = std::uint64_t{m} * n;
  }
  parallelFor(m, threadsFor(work, threads, parallelCells), 1, [&](std::size_t k) {
    const std::uint32_t* list = listOf(k);
    const std::uint32_t size = sizeOf(k);
    SetEntry& e = entries[k];
    e.rank = first + static_cast<int>(k);
    e.support = size;
    if (form == EclatForm::tidLists) {
      e.set = list;
      e.size = size;
    } else if (form == EclatForm::bitsets) {
      std::uint64_t* bits = bitBlock + k * stride;
      std::fill(bits, bits + words, 0);
      for (std::uint32_t i = 0; i < size; ++i)
        bits[list[i] >> 6] |= std::uint64_t{1} << (list[i] & 63);
      e.set = bits;
      e.size = 0;
    } else {
      // The diffset of an item from the empty prefix: the rows without it.
      std::uint32_t* out = diffBlock + diffAt[k];
      std::uint32_t at = 0, w = 0;
      for (std::uint32_t t = 0; t < n; ++t) {
        if (at < size && list[at] == t)
          ++at;
        else
          out[w++] = t;
      }
      e.set = out;
      e.size = n - size;
    }
  });
  EclatClass root{form, entries, static_cast<int>(m), 0};
  root.words = words;
  // The data's rows hold ranks: entry k is rank first + k.
  root.rows = static_cast<std::size_t>(n);
  root.rowStart = data.rowStart.data();
  root.rowItems = data.rowRanks.data();
  root.base = first;
  if (form == EclatForm::tidLists) root.listStart = data.tidStart.data() + first;
  return root;
}

RootChoice chooseRoot(const RootData& data, int ranks, std::size_t minSupport, FormRule rule,
                      bool rootPairs) {
  RootChoice choice;
  const auto n = static_cast<std::uint32_t>(data.numTransactions);
  // Ranks ascend by support: the frequent ones are a suffix, and the items
  // in every row (perfect extensions of the empty prefix) end it.
  const auto supportOf = [&](int r) {
    return data.tidStart[static_cast<std::size_t>(r) + 1] -
           data.tidStart[static_cast<std::size_t>(r)];
  };
  int first = ranks, full = ranks;
  while (first > 0 && supportOf(first - 1) >= minSupport) --first;
  while (full > first && supportOf(full - 1) == n) --full;
  choice.first = first;
  choice.full = full;
  std::uint64_t rootTids = 0;
  for (int r = first; r < full; ++r) rootTids += supportOf(r);
  choice.rule = rule;
  choice.rule.rowLength = std::max(1.0, static_cast<double>(rootTids) / std::max(1u, n));
  choice.form = rootForm(choice.rule, static_cast<std::size_t>(full - first), rootTids,
                         (std::size_t{n} + 63) / 64);
  const auto rootCount = static_cast<std::size_t>(full - first);
  choice.pairs = rootPairs && choice.form == EclatForm::tidLists && rootCount >= 2 &&
                 rootCount * (rootCount - 1) / 2 <= kMaxPairCounts;
  return choice;
}

}  // namespace apriori::mining
