/*
 * Answers support lookups for frequent itemsets from one hash table per itemset size. The
 * constructor checks the levels and builds the tables; after that the const lookups only read
 * them. support() handles one itemset, while supports() hashes a batch, prefetches its slots and
 * then probes them. Both rely on find() and on the same hash that placed the entries.
 */
#include "mining/rules/frequent_source.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace apriori::mining {

void FrequentSource::supports(std::span<const int> items, std::size_t size,
                              std::span<std::int64_t> out) const {
  // Itemset i starts at i * size: with size 2, the third one is items 4 and 5 of the flat list.
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = support(items.subspan(i * size, size)).value_or(0);
  }
}

namespace {

// Two items a step, so half as long a chain of multiplies as one a step;
// mixed well at the end, as the low bits pick the slot.
std::uint64_t hashItems(std::span<const int> items) {
  // The length is part of the starting value.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ items.size();
  std::size_t i = 0;
  for (; i + 1 < items.size(); i += 2) {
    // Going through uint32_t stops a negative id from spreading its sign bits over the other half.
    // Items 2 and 5 pack as 5 in the high half and 2 in the low half.
    const std::uint64_t pair = static_cast<std::uint32_t>(items[i]) |
                               std::uint64_t{static_cast<std::uint32_t>(items[i + 1])} << 32;
    h = (h ^ pair) * 0xff51afd7ed558ccdULL;
  }
  // An odd count leaves one item, which gets a step of its own.
  if (i < items.size()) h = (h ^ static_cast<std::uint32_t>(items[i])) * 0xff51afd7ed558ccdULL;
  h ^= h >> 32;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 29;
  return h;
}

// Compares items.size() words, so the stored slot must belong to the table of that size.
bool sameItems(const std::uint32_t* stored, std::span<const int> items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (stored[i] != static_cast<std::uint32_t>(items[i])) return false;
  }
  return true;
}

// How many lookups of a batch have their slots fetched together.
constexpr std::size_t kBatch = 16;

}  // namespace

FrequentItemsetsSource::FrequentItemsetsSource(FrequentItemsets itemsets)
    : itemsets_(std::move(itemsets)) {
  tables_.resize(itemsets_.levels.size());
  for (std::size_t k = 1; k <= itemsets_.levels.size(); ++k) {
    const FrequentLevel& level = itemsets_.levels[k - 1];
    const std::size_t n = level.count();
    // An empty level keeps a table without words, which the lookups test for before they probe.
    if (n == 0) continue;
    if (level.size != static_cast<int>(k) || level.items.size() != n * k) {
      throw std::invalid_argument("frequent itemsets not by size: level " + std::to_string(k));
    }
    // At most two thirds full: short probe runs.
    Table& table = tables_[k - 1];
    // For n = 5 this is bit_ceil(5 + 2 + 1) = 8 slots. The extra 1 matters for n = 1, which gets 2
    // slots: one must stay empty or find() would not end on a missing itemset.
    const std::size_t slots = std::bit_ceil(n + n / 2 + 1);
    table.mask = slots - 1;
    table.words.assign(slots * (k + 1), 0);
    for (std::size_t i = 0; i < n; ++i) {
      const std::int64_t support = level.supports[i];
      // Zero marks an empty slot and the support is stored in one 32-bit word, so neither 0 nor a
      // larger value can be filed.
      if (support < 1 || support > 0xFFFFFFFFLL) {
        throw std::invalid_argument("support " + std::to_string(support) + " of " +
                                    showItemset(level.itemset(i)) + " out of range");
      }
      // Linear probing from the home slot, wrapping through the mask. find() has to walk the same
      // way.
      std::size_t at = hashItems(level.itemset(i)) & table.mask;
      while (table.words[at * (k + 1)] != 0) at = (at + 1) & table.mask;
      std::uint32_t* slot = table.words.data() + at * (k + 1);
      slot[0] = static_cast<std::uint32_t>(support);
      for (std::size_t j = 0; j < k; ++j)
        slot[1 + j] = static_cast<std::uint32_t>(level.itemset(i)[j]);
    }
  }
}

void FrequentItemsetsSource::forEach(
    const std::function<void(std::span<const int>, std::int64_t)>& visit) const {
  for (const FrequentLevel& level : itemsets_.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) visit(level.itemset(i), level.supports[i]);
  }
}

// The slot holding `items`, or null.
const std::uint32_t* FrequentItemsetsSource::find(const Table& table, std::span<const int> items,
                                                  std::uint64_t hash) const {
  const std::size_t stride = items.size() + 1;
  // The loop has no bound of its own: it ends at a match or an empty slot, so the table must have
  // words.
  for (std::size_t at = hash & table.mask;; at = (at + 1) & table.mask) {
    const std::uint32_t* slot = table.words.data() + at * stride;
    if (slot[0] == 0) return nullptr;
    if (sameItems(slot + 1, items)) return slot;
  }
}

std::optional<std::int64_t> FrequentItemsetsSource::support(std::span<const int> items) const {
  const std::size_t k = items.size();
  if (k == 0 || k > tables_.size() || tables_[k - 1].words.empty()) return std::nullopt;
  const std::uint32_t* slot = find(tables_[k - 1], items, hashItems(items));
  if (slot == nullptr) return std::nullopt;
  return slot[0];
}

void FrequentItemsetsSource::supports(std::span<const int> items, std::size_t k,
                                      std::span<std::int64_t> out) const {
  if (k == 0 || k > tables_.size() || tables_[k - 1].words.empty()) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  const Table& table = tables_[k - 1];
  const std::size_t bytes = (k + 1) * sizeof(std::uint32_t);
  // Kept from the prefetch pass so that the probe pass need not hash again.
  std::uint64_t hashes[kBatch];
  for (std::size_t first = 0; first < out.size(); first += kBatch) {
    // The last batch may be short: 20 lookups run as 16 and then 4.
    const std::size_t n = std::min(kBatch, out.size() - first);
    // Ask for every slot first, so that the misses overlap.
    for (std::size_t i = 0; i < n; ++i) {
      hashes[i] = hashItems(items.subspan((first + i) * k, k));
      const char* slot =
          reinterpret_cast<const char*>(table.words.data() + (hashes[i] & table.mask) * (k + 1));
      __builtin_prefetch(slot);
      // A slot can cross a cache line boundary, so its last byte is requested as well as its
      // first.
      __builtin_prefetch(slot + bytes - 1);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t* slot = find(table, items.subspan((first + i) * k, k), hashes[i]);
      out[first + i] = slot == nullptr ? 0 : slot[0];
    }
  }
}

}  // namespace apriori::mining
