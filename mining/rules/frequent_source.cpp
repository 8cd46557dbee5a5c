#include "mining/rules/frequent_source.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace {

std::uint64_t hashItems(std::span<const int> items) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ items.size();
  for (int item : items) {
    h = (h ^ static_cast<std::uint32_t>(item)) * 0xff51afd7ed558ccdULL;
    h ^= h >> 29;
  }
  h ^= h >> 32;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 29;
  return h;
}

}  // namespace

FrequentItemsetsSource::FrequentItemsetsSource(FrequentItemsets itemsets)
    : itemsets_(std::move(itemsets)) {
  slots_.resize(itemsets_.levels.size());
  for (std::size_t k = 0; k < itemsets_.levels.size(); ++k) {
    const FrequentLevel& level = itemsets_.levels[k];
    const std::size_t n = level.count();
    if (n >= 0xFFFFFFFFULL) throw std::length_error("too many itemsets of one size for a table");
    if (n == 0) continue;
    if (level.size != static_cast<int>(k + 1) || level.items.size() != n * (k + 1)) {
      throw std::invalid_argument("frequent itemsets not by size: level " + std::to_string(k + 1));
    }
    // At most half full: short probe runs.
    std::vector<std::uint64_t>& slots = slots_[k];
    slots.assign(std::bit_ceil(2 * n), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t h = hashItems(level.itemset(i));
      std::size_t at = h & mask;
      while (slots[at] != 0) at = (at + 1) & mask;
      slots[at] = (h >> 32 << 32) | (i + 1);
    }
  }
}

void FrequentItemsetsSource::forEach(
    const std::function<void(std::span<const int>, std::int64_t)>& visit) const {
  for (const FrequentLevel& level : itemsets_.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) visit(level.itemset(i), level.supports[i]);
  }
}

std::optional<std::int64_t> FrequentItemsetsSource::support(std::span<const int> items) const {
  const std::size_t k = items.size();
  if (k == 0 || k > slots_.size() || slots_[k - 1].empty()) return std::nullopt;
  const std::vector<std::uint64_t>& slots = slots_[k - 1];
  const FrequentLevel& level = itemsets_.levels[k - 1];
  const std::uint64_t h = hashItems(items);
  const std::uint64_t tag = h >> 32;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots[at];
    if (slot == 0) return std::nullopt;
    if (slot >> 32 != tag) continue;
    const std::size_t i = (slot & 0xFFFFFFFFULL) - 1;
    const int* stored = level.items.data() + i * k;
    if (std::equal(items.begin(), items.end(), stored)) return level.supports[i];
  }
}
