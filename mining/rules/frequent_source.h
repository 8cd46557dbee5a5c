// Where rules come from: the frequent itemsets of one mining with their
// supports, seen through a small interface so that any table of them (a
// packed hash, a sorted array, an in-memory result) can serve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "mining/frequent_itemsets.h"

// Every frequent itemset with its support, items ascending by id. Rules need
// the whole downward-closed family: every non-empty subset of a frequent
// itemset must be there too (a mining of all targets with no minimum size).
class FrequentSource {
 public:
  virtual ~FrequentSource() = default;
  // Calls `visit` once for every itemset, in the order the rules are to
  // follow; the same order on every call.
  virtual void forEach(
      const std::function<void(std::span<const int> items, std::int64_t support)>& visit) const = 0;
  // The support of the itemset `sortedItems` (ascending), or empty when it is
  // not among the frequent ones. Safe to call from several threads at once.
  virtual std::optional<std::int64_t> support(std::span<const int> sortedItems) const = 0;
};

// A FrequentSource over a mining's result held in memory: forEach in its
// canonical order (by size, then lexicographic), lookups through one open
// addressing table per size.
class FrequentItemsetsSource : public FrequentSource {
 public:
  // Takes the result in canonical form (as CollectingReceiver::result()
  // gives it). Throws std::invalid_argument when a level holds itemsets of
  // another size, std::length_error beyond 2^32 - 2 itemsets of one size.
  explicit FrequentItemsetsSource(FrequentItemsets itemsets);

  void forEach(const std::function<void(std::span<const int>, std::int64_t)>& visit) const override;
  std::optional<std::int64_t> support(std::span<const int> sortedItems) const override;

  const FrequentItemsets& itemsets() const { return itemsets_; }

 private:
  FrequentItemsets itemsets_;
  // Per size: slots of (hash tag << 32 | index + 1), 0 when empty.
  std::vector<std::vector<std::uint64_t>> slots_;
};
