#include "mining/designs/level_delivery.h"

#include <algorithm>

#include "mining/parallel.h"

namespace apriori::mining {

namespace {

// Below this many itemsets a level goes out on one thread: a region costs
// microseconds, formatting one itemset tens of nanoseconds.
constexpr std::size_t kParallelLevel = 20000;

}  // namespace

LevelDelivery::LevelDelivery(const MineParams& params, ItemsetReceiver& out)
    : params_(params), out_(out), tail_(&out.first()) {}

LevelDelivery::~LevelDelivery() {
  if (tail_ != nullptr) out_.close(*tail_);
}

void LevelDelivery::deliver(const FrequentLevel& level, std::span<const std::uint8_t> skip) {
  if (level.size < params_.minSize || (params_.maxSize > 0 && level.size > params_.maxSize)) return;
  const std::size_t n = level.count();
  const int team = teamSize(params_.threads);
  // A stop is looked at every few thousand itemsets: a receiver that can no
  // longer write need not be handed the rest of a large level.
  auto send = [&](ItemsetReceiver::Part& part, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (i % 4096 == 0 && out_.stopRequested()) return;
      if (skip.empty() || skip[i] == 0) part.add(level.itemset(i), level.supports[i]);
    }
  };
  if (team == 1 || n < kParallelLevel) {
    send(*tail_, 0, n);
    return;
  }
  // One part per thread after the tail; the last becomes the new tail.
  const std::vector<ItemsetReceiver::Part*> parts =
      out_.split(*tail_, static_cast<std::size_t>(team));
  out_.close(*tail_);
  tail_ = parts.back();
  const std::size_t per = (n + parts.size() - 1) / parts.size();
  std::vector<std::uint8_t> closed(parts.size(), 0);
  try {
    parallelFor(parts.size(), team, 1, [&](std::size_t p) {
      const std::size_t begin = std::min(n, p * per);
      send(*parts[p], begin, std::min(n, begin + per));
      closed[p] = 1;
      if (p + 1 < parts.size()) out_.close(*parts[p]);
    });
  } catch (...) {
    // Every part is closed, also after a failure (the tail by finish or the destructor).
    for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
      if (closed[p] == 0) out_.close(*parts[p]);
    }
    throw;
  }
}

void LevelDelivery::finish() {
  if (tail_ == nullptr) return;
  out_.close(*tail_);
  tail_ = nullptr;
}

void deliverLevels(const FrequentItemsets& result, const MineParams& params, ItemsetReceiver& out) {
  LevelDelivery delivery(params, out);
  for (const FrequentLevel& level : result.levels) delivery.deliver(level);
  delivery.finish();
}

}  // namespace apriori::mining
