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

namespace apriori::mining {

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
  // The supports of out.size() itemsets of `size` items each, laid out one
  // after another in `items` (each ascending): out[i] is the support of the
  // i-th, or 0 when it is not frequent. The generator asks for the
  // antecedents (then the consequents) of one itemset's rules together, so
  // that a table can overlap their memory accesses; by default, one
  // support() each. Safe to call from several threads at once.
  virtual void supports(std::span<const int> items, std::size_t size,
                        std::span<std::int64_t> out) const;
};

// A FrequentSource over a mining's result held in memory: forEach in its
// canonical order (by size, then lexicographic), lookups through one open
// addressing table per size whose slots hold the items and the support
// themselves, so that a lookup touches one slot (not a slot, then the
// items elsewhere), and a batch of lookups fetches all its slots at once.
class FrequentItemsetsSource : public FrequentSource {
 public:
  // Takes the result in canonical form (as CollectingReceiver::result()
  // gives it). Throws std::invalid_argument when a level holds itemsets of
  // another size or a support is not from 1 to 2^32 - 1.
  explicit FrequentItemsetsSource(FrequentItemsets itemsets);

  void forEach(const std::function<void(std::span<const int>, std::int64_t)>& visit) const override;
  std::optional<std::int64_t> support(std::span<const int> sortedItems) const override;
  void supports(std::span<const int> items, std::size_t size,
                std::span<std::int64_t> out) const override;

  const FrequentItemsets& itemsets() const { return itemsets_; }

 private:
  // Per size k: slots of k + 1 words, the support (0: empty) then the items.
  struct Table {
    std::vector<std::uint32_t> words;
    std::size_t mask = 0;  // slots - 1, slots a power of two
  };
  const std::uint32_t* find(const Table& table, std::span<const int> items,
                            std::uint64_t hash) const;

  FrequentItemsets itemsets_;
  std::vector<Table> tables_;
};

}  // namespace apriori::mining
