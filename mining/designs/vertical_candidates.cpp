#include "mining/designs/vertical_candidates.h"

#include <algorithm>
#include <cstddef>

#include "mining/designs/vertical_parallel.h"

namespace vertical_detail {

namespace {

// The level with its prefix groups: groupEnd[i] is one past the last itemset
// sharing itemset i's first k - 1 items.
struct SortedLevel {
  std::span<const int> items;
  std::size_t k = 0;
  std::size_t n = 0;
  std::vector<std::uint32_t> groupEnd;

  const int* itemset(std::size_t i) const { return items.data() + i * k; }
  int last(std::size_t i) const { return items[i * k + k - 1]; }

  // The group whose first k - 1 items are `prefix`, as [begin, end); empty when none.
  std::pair<std::size_t, std::size_t> findGroup(const int* prefix) const {
    std::size_t lo = 0, hi = n;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (std::lexicographical_compare(itemset(mid), itemset(mid) + k - 1, prefix, prefix + k - 1))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == n || !std::equal(prefix, prefix + k - 1, itemset(lo))) return {0, 0};
    return {lo, groupEnd[lo]};
  }
};

// Appends the pruned joins of parent a.
void joinParent(const SortedLevel& level, std::size_t a, std::vector<std::uint32_t>& partners,
                std::vector<int>& prefix, std::vector<Candidate>& out) {
  const std::size_t k = level.k;
  partners.clear();
  for (std::size_t b = a + 1; b < level.groupEnd[a]; ++b)
    partners.push_back(static_cast<std::uint32_t>(b));
  const int* parent = level.itemset(a);
  for (std::size_t drop = 0; drop + 1 < k && !partners.empty(); ++drop) {
    // (parent - parent[drop]): its k - 1 items, the last being x.
    prefix.clear();
    for (std::size_t i = 0; i < k; ++i) {
      if (i != drop) prefix.push_back(parent[i]);
    }
    const auto [begin, end] = level.findGroup(prefix.data());
    // Keep the partners whose last item is a last item of that group.
    std::size_t kept = 0, g = begin;
    for (const std::uint32_t b : partners) {
      const int y = level.last(b);
      while (g < end && level.last(g) < y) ++g;
      if (g < end && level.last(g) == y) partners[kept++] = b;
    }
    partners.resize(kept);
  }
  for (const std::uint32_t b : partners) out.push_back({static_cast<std::uint32_t>(a), b});
}

}  // namespace

std::vector<Candidate> joinAndPrune(std::span<const int> items, int k, int threads) {
  SortedLevel level;
  level.items = items;
  level.k = static_cast<std::size_t>(k);
  level.n = items.size() / level.k;
  level.groupEnd.resize(level.n);
  for (std::size_t end = level.n, i = level.n; i-- > 0;) {
    if (i + 1 < level.n &&
        !std::equal(level.itemset(i), level.itemset(i) + k - 1, level.itemset(i + 1)))
      end = i + 1;
    level.groupEnd[i] = static_cast<std::uint32_t>(end);
  }

  const std::size_t chunk = chunkFor(level.n, threads, 64);
  const std::size_t chunks = (level.n + chunk - 1) / chunk;
  std::vector<std::vector<Candidate>> parts(chunks);
  parallelChunks(threads, chunks, 1, [&](std::size_t begin, std::size_t end, std::size_t) {
    std::vector<std::uint32_t> partners;
    std::vector<int> prefix;
    for (std::size_t c = begin; c < end; ++c) {
      for (std::size_t a = c * chunk; a < std::min(level.n, (c + 1) * chunk); ++a)
        joinParent(level, a, partners, prefix, parts[c]);
    }
  });
  std::size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<Candidate> candidates;
  candidates.reserve(total);
  for (const auto& part : parts) candidates.insert(candidates.end(), part.begin(), part.end());
  return candidates;
}

}  // namespace vertical_detail
