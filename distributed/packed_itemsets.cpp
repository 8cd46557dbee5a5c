/*
 * Stores itemsets as runs of ints in a list of parts, whose order is the output order. A design
 * fills the parts through add and makes more with split; afterwards the record is visited, counted
 * or joined into one vector that forEachIn can read back. The mutex guards only the list's
 * structure in split, so reading has to wait until mining is over.
 */
#include "distributed/packed_itemsets.h"

#include <iterator>

namespace apriori::distributed {

PackedItemsets::PackedItemsets() { parts_.emplace_back(); }

void PackedItemsets::Packed::add(std::span<const int> items, std::int64_t support) {
  ints.push_back(static_cast<int>(items.size()));
  // Supports count transactions, of which a list holds at most INT_MAX.
  ints.push_back(static_cast<int>(support));
  ints.insert(ints.end(), items.begin(), items.end());
  ++count;
}

std::vector<ItemsetReceiver::Part*> PackedItemsets::split(Part& at, std::size_t n) {
  // Threads may split different parts at once, and both the search and the insertions walk the
  // shared list.
  const std::lock_guard<std::mutex> lock(mutex_);
  auto where = parts_.begin();
  while (&*where != &at) ++where;
  ++where;
  std::vector<Part*> made;
  // Each emplace goes before `where`, so the new parts follow `at` in the order made.
  for (std::size_t k = 0; k < n; ++k) made.push_back(&*parts_.emplace(where));
  return made;
}

void PackedItemsets::forEachIn(
    std::span<const int> packed,
    const std::function<void(std::span<const int>, std::int64_t)>& visit) {
  for (std::size_t at = 0; at + 2 <= packed.size();) {
    const auto size = static_cast<std::size_t>(packed[at]);
    visit(packed.subspan(at + 2, size), packed[at + 1]);
    at += 2 + size;
  }
}

void PackedItemsets::forEach(
    const std::function<void(std::span<const int>, std::int64_t)>& visit) const {
  for (const Packed& part : parts_) forEachIn(part.ints, visit);
}

std::vector<int> PackedItemsets::joined() const {
  std::vector<int> all;
  all.reserve(bytes() / sizeof(int));
  for (const Packed& part : parts_) all.insert(all.end(), part.ints.begin(), part.ints.end());
  return all;
}

std::uint64_t PackedItemsets::itemsets() const {
  std::uint64_t total = 0;
  for (const Packed& part : parts_) total += part.count;
  return total;
}

std::size_t PackedItemsets::bytes() const {
  std::size_t total = 0;
  for (const Packed& part : parts_) total += part.ints.size() * sizeof(int);
  return total;
}

}  // namespace apriori::distributed
