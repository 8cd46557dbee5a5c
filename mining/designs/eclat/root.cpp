#include "mining/designs/eclat/root.h"

#include <algorithm>
#include <memory>

#include "mining/parallel.h"

namespace {

// Threads for work of about `steps` steps: one below the bound.
int threadsFor(std::uint64_t steps, int threads, std::size_t parallelCells) {
  return steps >= parallelCells ? threads : 1;
}

// At most this many bytes of triangles counted at once.
constexpr std::size_t kPairBudget = std::size_t{64} << 20;

}  // namespace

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
