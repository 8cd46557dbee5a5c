#include "mining/designs/level_loop.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "mining/designs/level_delivery.h"
#include "mining/designs/small_first.h"
#include "mining/parallel.h"

namespace apriori::mining {

LevelRun::LevelRun(const MineParams& params, const ItemsetReceiver& out)
    : threads_(teamSize(params.threads)),
      minSupport_(effectiveSupport(params.minSupport)),
      sum_(params.sum),
      out_(out) {}

bool LevelRun::agree(std::span<std::int64_t> counts) const {
  if (!counts.empty() && stopRequested()) counts[0] = kStopMark;
  if (sum_ != nullptr) (*sum_)(counts);
  return counts.empty() ? !stopRequested() : counts[0] >= 0;
}

bool LevelCounting::countPairs(const FrequentLevel&, const LevelRun&, FrequentLevel&) {
  return false;  // only called for designs whose ownsPairs() says they count pairs themselves
}

void LevelCounting::startChunks(const FrequentLevel&, int) {}
void LevelCounting::countChunk(const FrequentLevel&, const LevelCandidates&,
                               std::span<std::int64_t>, int) {}

namespace {

// Work that takes less than this goes on one thread.
constexpr std::chrono::microseconds kAlone{300};

// The next level, each chunk of the level's first parents joined, counted
// and filtered on one thread. False when stopped.
bool nextByChunks(LevelCounting& counting, const FrequentLevel& level, const LevelRun& run,
                  FrequentLevel& next) {
  const std::size_t n = level.count();
  if (n < 2) return true;
  const LevelIndex index(level);
  // About sixteen chunks a thread, so that uneven groups even out; a level
  // whose first chunks take little goes on alone (smallFirst).
  const int team = run.threads();
  const std::size_t per = std::max<std::size_t>(64, n / (static_cast<std::size_t>(team) * 16));
  const std::size_t chunks = (n + per - 1) / per;
  counting.startChunks(level, team);
  std::vector<FrequentLevel> pieces(chunks);
  smallFirst(chunks, team, kAlone, [&](std::size_t chunk, int worker) {
    if (run.stopRequested()) return;
    const LevelCandidates candidates = joinParents(level, index, chunk * per, (chunk + 1) * per);
    if (candidates.count() == 0) return;
    std::vector<std::int64_t> counts(candidates.count(), 0);
    counting.countChunk(level, candidates, counts, worker);
    pieces[chunk] = keepFrequent(level, candidates, counts, run.minSupport());
  });
  if (run.stopRequested()) return false;
  std::size_t total = 0;
  for (const FrequentLevel& piece : pieces) total += piece.count();
  next.items.reserve(total * static_cast<std::size_t>(next.size));
  next.supports.reserve(total);
  for (FrequentLevel& piece : pieces) {
    next.items.insert(next.items.end(), piece.items.begin(), piece.items.end());
    next.supports.insert(next.supports.end(), piece.supports.begin(), piece.supports.end());
    piece = FrequentLevel();
  }
  return true;
}

// skip[i] = 1 when some itemset of `next` (level + 1 items, frequent) rules
// itemset i of `level` out: any superset for maximal, one of the same
// support for closed.
std::vector<std::uint8_t> ruledOutBy(const FrequentLevel& next, const FrequentLevel& level,
                                     Target target, int threads) {
  std::vector<std::uint8_t> skip(level.count(), 0);
  if (next.count() == 0) return skip;
  const LevelIndex index(level);
  const auto k = static_cast<std::size_t>(level.size);
  const std::size_t n = next.count();
  constexpr std::size_t kPer = 4096;
  parallelFor((n + kPer - 1) / kPer, threads, 1, [&](std::size_t chunk) {
    std::vector<int> subset(k);
    for (std::size_t x = chunk * kPer; x < std::min(n, (chunk + 1) * kPer); ++x) {
      const std::span<const int> items = next.itemset(x);
      for (std::size_t drop = 0; drop <= k; ++drop) {
        std::size_t m = 0;
        for (std::size_t i = 0; i <= k; ++i) {
          if (i != drop) subset[m++] = items[i];
        }
        // Every subset of a frequent itemset is frequent, so it is found.
        const std::size_t g = index.find(subset.data(), subset[k - 1]);
        if (g == LevelIndex::npos) continue;
        if (target == Target::maximal || level.supports[g] == next.supports[x])
          std::atomic_ref<std::uint8_t>(skip[g]).store(1, std::memory_order_relaxed);
      }
    }
  });
  return skip;
}

}  // namespace

void mineLevelWise(LevelCounting& counting, const MineParams& params, ItemsetReceiver& out) {
  const LevelRun run(params, out);
  const bool lag = params.target != Target::all;
  LevelDelivery delivery(params, out);

  FrequentLevel level;
  {
    std::vector<std::int64_t> counts(counting.numItems(), 0);
    counting.countItems(counts, run);
    if (!run.agree(counts)) return;
    level = frequentItems(counts, run.minSupport());
  }
  while (level.count() > 0) {
    if (!lag) delivery.deliver(level);
    // Alone, a stop ends the loop at once; processes that sum their counts
    // must reach the next sum together (agree() stops them there).
    if (!run.summed() && run.stopRequested()) break;
    FrequentLevel next;
    next.size = level.size + 1;
    // With a target, one level past maxSize is counted (never delivered): a
    // set of maxSize items is closed or maximal only if no larger one rules
    // it out, whatever the size limit.
    if (params.maxSize <= 0 || level.size < params.maxSize ||
        (lag && level.size == params.maxSize)) {
      if (level.size == 1 && counting.ownsPairs()) {
        if (!counting.countPairs(level, run, next)) break;
      } else if (!run.summed() && counting.countsByChunk()) {
        if (!nextByChunks(counting, level, run, next)) break;
      } else {
        const LevelCandidates candidates = joinAndPrune(level, run.threads());
        // Every process has the same candidates, so all skip the sum together.
        if (candidates.count() > 0) {
          std::vector<std::int64_t> counts(candidates.count(), 0);
          counting.countCandidates(level, candidates, counts, run);
          if (!run.agree(counts)) break;
          next = keepFrequent(level, candidates, counts, run.minSupport());
        }
      }
    }
    if (lag) delivery.deliver(level, ruledOutBy(next, level, params.target, run.threads()));
    level = std::move(next);
  }
  delivery.finish();
}

}  // namespace apriori::mining
