#include "mining/designs/vertical_rows.h"

#include <algorithm>
#include <bit>
#include <new>

namespace apriori::mining::vertical_detail {

namespace {

template <class Visit>
void forEachTid(TidView set, std::size_t words, Visit visit) {
  if (!set.isBitset()) {
    for (std::uint32_t i = 0; i < set.count; ++i) visit(set.tids[i]);
    return;
  }
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t x = set.words[w]; x != 0; x &= x - 1)
      visit(static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(x))));
  }
}

}  // namespace

std::size_t rowPositions(const VerticalLayout& layout, std::span<const int> frequent) {
  auto total = static_cast<std::size_t>(layout.numTransactions());
  for (int item : frequent) total += layout.itemCounts()[static_cast<std::size_t>(item)];
  return total;
}

namespace {

// visit(r, t) for each transaction t of each frequent item's set (rank r),
// block of transactions by block, so that the rows being written stay in
// the cache; within a block, rank by rank.
template <class Visit>
void forEachByBlock(const VerticalLayout& layout, std::span<const int> frequent, Visit visit) {
  constexpr std::size_t kBlock = 8192;  // transactions; a multiple of 64
  const auto n = static_cast<std::size_t>(layout.numTransactions());
  std::vector<std::uint32_t> next(frequent.size(), 0);
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t last = std::min(n, first + kBlock);
    for (std::size_t r = 0; r < frequent.size(); ++r) {
      const TidView set = layout.itemSets().get(static_cast<std::size_t>(frequent[r]));
      if (set.isBitset()) {
        for (std::size_t w = first / 64; w < (last + 63) / 64; ++w) {
          for (std::uint64_t x = set.words[w]; x != 0; x &= x - 1)
            visit(r,
                  static_cast<std::uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(x))));
        }
      } else {
        // A local cursor: the counts the visits write could alias next[r].
        std::uint32_t i = next[r];
        for (; i < set.count && set.tids[i] < last; ++i) visit(r, set.tids[i]);
        next[r] = i;
      }
    }
  }
}

}  // namespace

template <class Rank>
RankRows<Rank>::RankRows(const VerticalLayout& layout, std::span<const int> frequent,
                         bool withTails)
    : numRanks(frequent.size()) {
  if (rowPositions(layout, frequent) >= kNoRank || frequent.size() >= kEnd) throw std::bad_alloc();
  const auto n = static_cast<std::size_t>(layout.numTransactions());
  rankOf.assign(layout.itemCounts().size(), kNoRank);
  start.assign(n + 1, 0);
  tailsBegin.assign(frequent.size() + 1, 0);
  for (std::size_t r = 0; r < frequent.size(); ++r) {
    rankOf[static_cast<std::size_t>(frequent[r])] = static_cast<std::uint32_t>(r);
    tailsBegin[r + 1] = tailsBegin[r] + layout.itemCounts()[static_cast<std::size_t>(frequent[r])];
  }
  forEachByBlock(layout, frequent, [&](std::size_t, std::uint32_t t) { ++start[t + 1]; });
  for (std::size_t t = 0; t < n; ++t) start[t + 1] += start[t] + 1;
  ranks.resize(start[n]);
  // Rank by rank within each block, so that each row comes out ascending.
  std::vector<std::uint32_t> cursor(start.begin(), start.end() - 1);
  if (withTails) {
    tails.resize(tailsBegin.back());
    std::vector<std::size_t> occurrence(tailsBegin.begin(), tailsBegin.end() - 1);
    forEachByBlock(layout, frequent, [&](std::size_t r, std::uint32_t t) {
      const std::uint32_t at = cursor[t]++;
      ranks[at] = static_cast<Rank>(r);
      tails[occurrence[r]++] = at + 1;
    });
  } else {
    forEachByBlock(layout, frequent, [&](std::size_t r, std::uint32_t t) {
      ranks[cursor[t]++] = static_cast<Rank>(r);
    });
  }
  for (std::size_t t = 0; t < n; ++t) {
    ranks[start[t + 1] - 1] = kEnd;
    longestRow = std::max<std::size_t>(longestRow, start[t + 1] - start[t]);
  }
}

template <class Rank>
std::uint32_t RankRows<Rank>::find(std::uint32_t t, std::uint32_t rank) const {
  const Rank* row = ranks.data() + start[t];
  const Rank* end = ranks.data() + start[t + 1] - 1;
  return static_cast<std::uint32_t>(std::lower_bound(row, end, rank) - ranks.data());
}

template struct RankRows<std::uint16_t>;
template struct RankRows<std::uint32_t>;

std::unique_ptr<FrequentRows> frequentRows(const VerticalLayout& layout,
                                           std::span<const int> frequent, bool tails) {
  if (frequent.size() < RankRows<std::uint16_t>::kEnd) {
    return std::make_unique<FrequentRows>(std::in_place_index<0>, layout, frequent, tails);
  }
  return std::make_unique<FrequentRows>(std::in_place_index<1>, layout, frequent, tails);
}

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Rows asked for ahead of their walk.
constexpr std::uint32_t kAhead = 8;

template <class Rank>
class RowWorker : public RunCounter {
 public:
  RowWorker(const VerticalLayout& layout, const RankRows<Rank>& rows, SetForm form)
      : rows_(rows),
        words_((static_cast<std::size_t>(layout.numTransactions()) + 63) / 64),
        prefixes_(layout, form),
        parentOf_(rows.numRanks, kNone),
        candidateOf_(rows.numRanks, 0) {}

  void count(const FrequentLevel& level, const LevelCandidates& candidates, Run run,
             std::span<std::int64_t> counts) override {
    const auto k = static_cast<std::size_t>(level.size);
    const int* items = level.items.data();
    auto rankOfLast = [&](std::size_t i) {
      return rows_.rankOf[static_cast<std::size_t>(items[i * k + k - 1])];
    };
    const std::size_t parents = run.end - run.begin;
    for (std::size_t p = 0; p < parents; ++p)
      parentOf_[rankOfLast(candidates.parents[run.begin + p])] = static_cast<std::uint32_t>(p);
    const std::size_t first = candidates.parents[run.begin];
    project(std::span<const int>(items + first * k, k - 1));
    for (std::size_t p = 0; p < parents; ++p)
      parentOf_[rankOfLast(candidates.parents[run.begin + p])] = kNone;
    notedByParent(parents);
    for (std::size_t p = 0; p < parents; ++p) {
      const std::size_t cBegin = candidates.parentBegin[run.begin + p];
      const std::size_t cEnd = candidates.parentBegin[run.begin + p + 1];
      walk(std::span<const int>(candidates.last).subspan(cBegin, cEnd - cBegin),
           std::span<const std::uint32_t>(noted_).subspan(notedAt_[p],
                                                          notedAt_[p + 1] - notedAt_[p]),
           counts.subspan(cBegin, cEnd - cBegin));
    }
  }

 private:
  struct Hit {
    std::uint32_t parent;
    std::uint32_t after;  // the position after the parent's last item
  };

  // Walks each transaction of the prefix from the prefix's last item and
  // notes where each parent of the run (parentOf_) is met.
  void project(std::span<const int> prefix) {
    hitCount_ = 0;
    const std::uint32_t last = rows_.rankOf[static_cast<std::size_t>(prefix.back())];
    if (prefix.size() == 1 && !rows_.tails.empty()) {
      // The transactions of one item: where its occurrences end is known.
      const std::span<const std::uint32_t> tails(
          rows_.tails.data() + rows_.tailsBegin[last],
          rows_.tailsBegin[last + 1] - rows_.tailsBegin[last]);
      for (std::size_t i = 0; i < tails.size(); ++i) {
        if (i + kAhead < tails.size()) __builtin_prefetch(rows_.ranks.data() + tails[i + kAhead]);
        walkFrom(tails[i]);
      }
      return;
    }
    const TidView set = prefixes_.build(prefix);
    if (set.isBitset()) {
      forEachTid(set, words_, [&](std::uint32_t t) { walkFrom(rows_.find(t, last) + 1); });
      return;
    }
    for (std::uint32_t i = 0; i < set.count; ++i) {
      // Rows far apart: each is asked for a few rows ahead.
      if (i + kAhead < set.count)
        __builtin_prefetch(rows_.ranks.data() + rows_.start[set.tids[i + kAhead]]);
      walkFrom(rows_.find(set.tids[i], last) + 1);
    }
  }

  // Notes each parent met from `at` to the row's end, without a branch per item.
  void walkFrom(std::uint32_t at) {
    std::size_t n = hitCount_;
    if (hits_.size() < n + rows_.longestRow) hits_.resize(2 * (n + rows_.longestRow));
    Hit* hits = hits_.data();
    const Rank* ranks = rows_.ranks.data();
    for (; ranks[at] != kEnd; ++at) {
      const std::uint32_t p = parentOf_[ranks[at]];
      hits[n] = {p, at + 1};
      n += p != kNone;
    }
    hitCount_ = n;
  }

  // noted_[notedAt_[p], notedAt_[p + 1]): parent p's positions, ascending.
  void notedByParent(std::size_t parents) {
    const std::span<const Hit> hits(hits_.data(), hitCount_);
    notedAt_.assign(parents + 1, 0);
    for (const Hit& hit : hits) ++notedAt_[hit.parent + 1];
    for (std::size_t p = 0; p < parents; ++p) notedAt_[p + 1] += notedAt_[p];
    noted_.resize(hits.size());
    cursor_.assign(notedAt_.begin(), notedAt_.end() - 1);
    for (const Hit& hit : hits) noted_[cursor_[hit.parent]++] = hit.after;
  }

  // counts[c] += the rows, walked from each of `from`, that hold last[c].
  void walk(std::span<const int> last, std::span<const std::uint32_t> from,
            std::span<std::int64_t> counts) {
    // Slot 0 takes the items that are no partner, so that no item branches.
    local_.assign(last.size() + 1, 0);
    for (std::size_t c = 0; c < last.size(); ++c)
      candidateOf_[rows_.rankOf[static_cast<std::size_t>(last[c])]] =
          static_cast<std::uint32_t>(c + 1);
    const Rank* ranks = rows_.ranks.data();
    for (std::size_t i = 0; i < from.size(); ++i) {
      if (i + kAhead < from.size()) __builtin_prefetch(ranks + from[i + kAhead]);
      for (std::uint32_t at = from[i]; ranks[at] != kEnd; ++at) ++local_[candidateOf_[ranks[at]]];
    }
    for (std::size_t c = 0; c < last.size(); ++c) {
      counts[c] += local_[c + 1];
      candidateOf_[rows_.rankOf[static_cast<std::size_t>(last[c])]] = 0;
    }
  }

  static constexpr Rank kEnd = RankRows<Rank>::kEnd;
  const RankRows<Rank>& rows_;
  std::size_t words_;
  PrefixSets prefixes_;
  std::vector<std::uint32_t> parentOf_;     // by rank: the run's parent, or kNone
  std::vector<std::uint32_t> candidateOf_;  // by rank: 1 + the parent's candidate, or 0
  std::vector<Hit> hits_;                   // hits_[0, hitCount_) in use; the rest is room
  std::size_t hitCount_ = 0;
  std::vector<std::uint32_t> notedAt_, cursor_, noted_;
  std::vector<std::uint32_t> local_;
};

}  // namespace

std::unique_ptr<RunCounter> rowCounter(const VerticalLayout& layout, const FrequentRows& rows,
                                       SetForm form) {
  return std::visit(
      [&](const auto& ranked) -> std::unique_ptr<RunCounter> {
        using Rank = typename std::decay_t<decltype(ranked)>::value_type;
        return std::make_unique<RowWorker<Rank>>(layout, ranked, form);
      },
      rows);
}

}  // namespace apriori::mining::vertical_detail
