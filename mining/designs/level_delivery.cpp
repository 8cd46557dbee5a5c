#include "mining/designs/level_delivery.h"

#include <algorithm>

#include "mining/parallel.h"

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

bool LevelDelivery::done(int size) const {
  return out_.stopRequested() || (params_.maxSize > 0 && size >= params_.maxSize);
}

void LevelDelivery::deliver(const FrequentLevel& level) {
  if (level.size < params_.minSize || (params_.maxSize > 0 && level.size > params_.maxSize)) return;
  const std::size_t n = level.count();
  const int team = teamSize(params_.threads);
  if (team == 1 || n < kParallelLevel) {
    for (std::size_t i = 0; i < n; ++i) tail_->add(level.itemset(i), level.supports[i]);
    return;
  }
  // One part per thread after the tail; the last becomes the new tail.
  const std::vector<ItemsetReceiver::Part*> parts =
      out_.split(*tail_, static_cast<std::size_t>(team));
  out_.close(*tail_);
  tail_ = parts.back();
  const std::size_t per = (n + parts.size() - 1) / parts.size();
  parallelFor(parts.size(), team, 1, [&](std::size_t p) {
    const std::size_t begin = std::min(n, p * per);
    const std::size_t end = std::min(n, begin + per);
    for (std::size_t i = begin; i < end; ++i) parts[p]->add(level.itemset(i), level.supports[i]);
    if (p + 1 < parts.size()) out_.close(*parts[p]);
  });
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
