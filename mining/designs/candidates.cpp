/*
 * Builds the candidates of size k + 1 from the frequent itemsets of size k, and turns their counts
 * into the next level. LevelIndex finds the group of itemsets sharing their first k - 1 items;
 * Joiner pairs members of a group and drops the pairs that have an infrequent subset. joinAndPrune
 * spreads the parents over threads and joins the pieces; keepFrequent then filters by support. All
 * this relies on items ascending within an itemset and itemsets in lexicographic order without
 * duplicates, an order the next level inherits.
 */
#include "mining/designs/candidates.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

#include "mining/designs/small_first.h"
#include "mining/parallel.h"

namespace apriori::mining {

LevelIndex::LevelIndex(const FrequentLevel& level) : level_(level) {
  const std::size_t n = level.count();
  const auto k = static_cast<std::size_t>(level.size);
  // Indices are 4 bytes; such a level would take more than 16 GB anyway.
  if (n >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  prefix_ = k == 0 ? 0 : k - 1;
  // groupEnd_[i] is the end of the group that i belongs to: {1,2,3}, {1,2,5}, {1,4,6} give 2, 2,
  // 3. At size 1 the shared prefix is empty and the whole level is one group.
  groupEnd_.resize(n);
  const int* items = level.items.data();
  std::size_t groups = 0;
  for (std::size_t i = 0; i < n;) {
    std::size_t end = i + 1;
    while (end < n && std::equal(items + i * k, items + i * k + prefix_, items + end * k)) ++end;
    std::fill(groupEnd_.begin() + static_cast<std::ptrdiff_t>(i),
              groupEnd_.begin() + static_cast<std::ptrdiff_t>(end),
              static_cast<std::uint32_t>(end));
    ++groups;
    i = end;
  }
  // At most half full, so that a probe seldom passes more than one slot.
  slots_.assign(std::bit_ceil(2 * groups + 2), 0);
  mask_ = slots_.size() - 1;
  for (std::size_t i = 0; i < n; i = groupEnd_[i]) {
    std::uint64_t slot = hash(items + i * k) & mask_;
    while (slots_[slot] != 0) slot = (slot + 1) & mask_;
    // Stored plus one, since 0 marks an empty slot.
    slots_[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

std::uint64_t LevelIndex::hash(const int* prefix) const {
  std::uint64_t h = 0x9e3779b97f4a7c15u;
  for (std::size_t j = 0; j < prefix_; ++j) {
    h = (h ^ static_cast<std::uint32_t>(prefix[j])) * 0xff51afd7ed558ccdu;
    // Brings the high bits down, because the mask takes only the low ones.
    h ^= h >> 32;
  }
  return h;
}

// Probes linearly from the hashed slot and compares the real items, as different prefixes can
// share a slot. A group has at least one member, so the empty range {0, 0} can only mean that the
// prefix is absent.
std::pair<std::size_t, std::size_t> LevelIndex::findGroup(const int* prefix) const {
  const std::size_t k = prefix_ + 1;
  const int* items = level_.items.data();
  for (std::uint64_t slot = hash(prefix) & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
    const std::size_t begin = slots_[slot] - 1;
    if (std::equal(prefix, prefix + prefix_, items + begin * k)) return {begin, groupEnd_[begin]};
  }
  return {0, 0};
}

// Bisects the group for the first last item not below the one sought. With last items 3, 5, 9, a
// search for 6 stops at 9 and gives npos; for an absent group low equals end, so no item is read.
std::size_t LevelIndex::find(const int* prefix, int last) const {
  const auto [begin, end] = findGroup(prefix);
  const std::size_t k = prefix_ + 1;
  const int* items = level_.items.data();
  std::size_t low = begin, high = end;
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (items[mid * k + prefix_] < last)
      low = mid + 1;
    else
      high = mid;
  }
  return low < end && items[low * k + prefix_] == last ? low : npos;
}

// Finds the last parent whose range starts at or before c. With parentBegin 0, 2, 5, candidate 1
// belongs to parent 0 and candidate 2 to parent 1. c must be below the closing entry.
std::size_t LevelCandidates::parentOf(std::size_t c) const {
  const auto it = std::upper_bound(parentBegin.begin(), parentBegin.end(), c);
  return static_cast<std::size_t>(it - parentBegin.begin()) - 1;
}

namespace {

// Holds scratch vectors reused from parent to parent, so one Joiner must not be shared between
// threads.
class Joiner {
 public:
  Joiner(const FrequentLevel& level, const LevelIndex& index)
      : level_(level), index_(index), k_(static_cast<std::size_t>(level.size)) {
    prefix_.resize(k_);
  }

  // Appends the pruned joins of parent a to `out` (its parentBegin is one
  // entry behind: the end of the last parent goes in at the end).
  void join(std::size_t a, LevelCandidates& out) {
    const std::size_t end = index_.groupEnd(a);
    if (end - a < 2) return;
    partners_.clear();
    // Only later members are taken: each pair arises once, and the item added is larger than the
    // parent's last.
    for (std::size_t b = a + 1; b < end; ++b) partners_.push_back(static_cast<std::uint32_t>(b));
    const int* parent = level_.items.data() + a * k_;
    // Parent {1,2,3} with partner {1,2,5} makes {1,2,3,5}. Dropping 5 or 3 gives the two joined
    // itemsets, known to be frequent, so only the first k - 1 items are dropped in turn: {2,3} and
    // then {1,3} are looked up, and each group must have a member ending in 5. One lookup serves
    // all partners of the parent.
    for (std::size_t drop = 0; drop + 1 < k_ && !partners_.empty(); ++drop) {
      // (parent - parent[drop]): its k - 1 items, the last being x.
      std::size_t m = 0;
      for (std::size_t i = 0; i < k_; ++i) {
        if (i != drop) prefix_[m++] = parent[i];
      }
      const auto [begin, groupEnd] = index_.findGroup(prefix_.data());
      keepPartnersIn(begin, groupEnd);
    }
    if (partners_.empty()) return;
    out.parents.push_back(static_cast<std::uint32_t>(a));
    // Must come before the partners are appended, as it records where this parent's candidates
    // start.
    out.parentBegin.push_back(out.partner.size());
    for (const std::uint32_t b : partners_) {
      out.partner.push_back(b);
      out.last.push_back(last(b));
    }
  }

 private:
  int last(std::size_t i) const { return level_.items[i * k_ + k_ - 1]; }

  // Keeps the partners whose last item is the last item of a member of
  // [begin, end); both run in ascending order of last items.
  void keepPartnersIn(std::size_t begin, std::size_t end) {
    if (begin == end) {
      partners_.clear();
      return;
    }
    // Skip the members before the first partner's last item by bisection.
    const int first = last(partners_.front());
    std::size_t low = begin, high = end;
    while (low < high) {
      const std::size_t mid = low + (high - low) / 2;
      if (last(mid) < first)
        low = mid + 1;
      else
        high = mid;
    }
    // Merges the two ascending runs in place; kept never overtakes the reading position. Partners
    // ending in 5, 7, 9 against members ending in 4, 7, 9, 12 leave 7 and 9.
    std::size_t kept = 0, g = low;
    for (const std::uint32_t b : partners_) {
      const int y = last(b);
      while (g < end && last(g) < y) ++g;
      // The remaining partners end in still larger items, so none of them can match.
      if (g == end) break;
      if (last(g) == y) partners_[kept++] = b;
    }
    partners_.resize(kept);
  }

  const FrequentLevel& level_;
  const LevelIndex& index_;
  std::size_t k_;
  std::vector<int> prefix_;
  std::vector<std::uint32_t> partners_;
};

}  // namespace

LevelCandidates joinAndPrune(const FrequentLevel& level, int threads) {
  const LevelIndex index(level);
  return joinAndPrune(level, index, threads);
}

LevelCandidates joinParents(const FrequentLevel& level, const LevelIndex& index, std::size_t begin,
                            std::size_t end) {
  LevelCandidates out;
  out.size = level.size + 1;
  if (level.size >= 1) {
    Joiner joiner(level, index);
    for (std::size_t a = begin; a < std::min(end, level.count()); ++a) joiner.join(a, out);
  }
  // The closing entry makes parentBegin one longer than parents, even when there are no
  // candidates.
  out.parentBegin.push_back(out.partner.size());
  return out;
}

LevelCandidates joinAndPrune(const FrequentLevel& level, const LevelIndex& index, int threads) {
  const std::size_t n = level.count();
  if (level.size < 1 || n < 2) return joinParents(level, index, 0, 0);

  // Chunks of parents, about sixteen a thread so that uneven groups even
  // out; a level whose first chunks take little is joined alone (smallFirst).
  const int team = teamSize(threads);
  // With 10000 parents and a team of 4, per is 156 and there are 65 chunks; with 1000 parents the
  // minimum of 64 applies and there are 16.
  const std::size_t per = std::max<std::size_t>(64, n / (static_cast<std::size_t>(team) * 16));
  const std::size_t chunks = (n + per - 1) / per;
  if (chunks == 1) return joinParents(level, index, 0, n);
  std::vector<LevelCandidates> pieces(chunks);
  smallFirst(chunks, team, std::chrono::microseconds(300), [&](std::size_t chunk, int) {
    // Each chunk writes only its own piece. A group may straddle two chunks, since the range
    // limits the parents and not their partners.
    pieces[chunk] = joinParents(level, index, chunk * per, (chunk + 1) * per);
  });

  // Put together in chunk order: the same candidates for any thread count.
  LevelCandidates out;
  out.size = level.size + 1;
  // Running totals give each chunk its own place in the output: candidate counts 3, 0, 2 become 0,
  // 3, 3, 5. The copies below thus never overlap.
  std::vector<std::size_t> parentAt(chunks + 1, 0), candidateAt(chunks + 1, 0);
  for (std::size_t c = 0; c < chunks; ++c) {
    parentAt[c + 1] = parentAt[c] + pieces[c].parents.size();
    candidateAt[c + 1] = candidateAt[c] + pieces[c].count();
  }
  out.parents.resize(parentAt[chunks]);
  out.parentBegin.resize(parentAt[chunks] + 1);
  out.partner.resize(candidateAt[chunks]);
  out.last.resize(candidateAt[chunks]);
  // The loop below skips the closing entry of each piece, so the overall one is set here.
  out.parentBegin[parentAt[chunks]] = candidateAt[chunks];
  // Copied on every thread only when there is much to copy.
  const int copyTeam = candidateAt[chunks] < (std::size_t{1} << 20) ? 1 : team;
  parallelFor(chunks, copyTeam, 1, [&](std::size_t c) {
    LevelCandidates& piece = pieces[c];
    for (std::size_t p = 0; p < piece.parents.size(); ++p) {
      out.parents[parentAt[c] + p] = piece.parents[p];
      out.parentBegin[parentAt[c] + p] = candidateAt[c] + piece.parentBegin[p];
    }
    std::copy(piece.partner.begin(), piece.partner.end(),
              out.partner.begin() + static_cast<std::ptrdiff_t>(candidateAt[c]));
    std::copy(piece.last.begin(), piece.last.end(),
              out.last.begin() + static_cast<std::ptrdiff_t>(candidateAt[c]));
    // Gives the piece's memory back at once, rather than holding every piece until all are copied.
    piece = LevelCandidates();
  });
  return out;
}

std::vector<int> candidateItems(const FrequentLevel& level, const LevelCandidates& candidates,
                                std::size_t c) {
  const std::span<const int> parent = level.itemset(candidates.parents[candidates.parentOf(c)]);
  std::vector<int> items(parent.begin(), parent.end());
  items.push_back(candidates.last[c]);
  return items;
}

// counts must hold one entry per candidate, in candidate order. Walking parents and then their
// candidates keeps the new level in lexicographic order, as the next join needs.
FrequentLevel keepFrequent(const FrequentLevel& level, const LevelCandidates& candidates,
                           std::span<const std::int64_t> counts, std::int64_t minSupport) {
  FrequentLevel next;
  next.size = candidates.size;
  const auto k = static_cast<std::size_t>(level.size);
  const std::size_t kept = static_cast<std::size_t>(
      std::count_if(counts.begin(), counts.end(), [&](std::int64_t n) { return n >= minSupport; }));
  next.items.reserve(kept * (k + 1));
  next.supports.reserve(kept);
  for (std::size_t p = 0; p < candidates.parents.size(); ++p) {
    const int* parent = level.items.data() + candidates.parents[p] * k;
    for (std::size_t c = candidates.parentBegin[p]; c < candidates.parentBegin[p + 1]; ++c) {
      if (counts[c] < minSupport) continue;
      next.items.insert(next.items.end(), parent, parent + k);
      next.items.push_back(candidates.last[c]);
      next.supports.push_back(counts[c]);
    }
  }
  return next;
}

// The index is the item, so the level comes out ascending: counts 5, 1, 4 with minSupport 4 keep
// items 0 and 2. A minSupport of 0 also keeps items that never occur.
FrequentLevel frequentItems(std::span<const std::int64_t> itemCounts, std::int64_t minSupport) {
  FrequentLevel level;
  level.size = 1;
  for (std::size_t i = 0; i < itemCounts.size(); ++i) {
    if (itemCounts[i] >= minSupport) {
      const int item = static_cast<int>(i);
      level.add(std::span<const int>(&item, 1), itemCounts[i]);
    }
  }
  return level;
}

}  // namespace apriori::mining
