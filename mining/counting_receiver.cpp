/*
 * Reduces each itemset to a count under its size and, if wanted, a 64-bit print added to a running
 * sum. Each part is a Tally that updates without a lock, and the tallies are added up only on
 * reading. Unsigned addition wraps and commutes, so the way itemsets were shared among parts
 * leaves the sums unchanged. fingerprintOf sends a stored result through the same itemsetPrint,
 * which makes the two values comparable.
 */
#include "mining/counting_receiver.h"

#include <numeric>

namespace apriori::mining {

namespace {

// SplitMix64's finaliser: a well-mixed 64-bit value per input.
std::uint64_t mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Any item's print, negative ones (a wrong result) included: they must
// change the fingerprint, not read outside the table.
std::uint64_t itemPrint(std::size_t item) { return mix64(item * 0x2545f4914f6cdd1dull + 1); }
std::uint64_t itemsetPrint(std::span<const int> itemset, std::int64_t support,
                           const std::vector<std::uint64_t>* prints) {
  // The items enter through a sum, so their order does not matter; the
  // shares of all itemsets are summed too.
  std::uint64_t sum = itemset.size() * 0x100000001b3ull;
  for (const int item : itemset) {
    const auto at = static_cast<std::size_t>(item);
    // The table holds itemPrint of each index, so both branches give the same value for an item.
    sum += prints != nullptr && at < prints->size() ? (*prints)[at] : itemPrint(at);
  }
  // The outer mix binds items and support of one itemset together. If plain item sums were added
  // up instead, {1, 2} with {3, 4} would match {1, 4} with {2, 3}.
  return mix64(sum ^ mix64(static_cast<std::uint64_t>(support)));
}

}  // namespace

void CountingReceiver::Tally::add(std::span<const int> itemset, std::int64_t support) {
  const std::size_t size = itemset.size();
  // Size 0 wraps to the largest value and fails both tests, so an empty itemset is not counted.
  // Size 24 goes to small_[23], size 25 to large_[0].
  if (size - 1 < kInlineSizes) {
    ++small_[size - 1];
  } else if (size > kInlineSizes) {
    if (large_.size() < size - kInlineSizes) large_.resize(size - kInlineSizes, 0);
    ++large_[size - 1 - kInlineSizes];
  }
  if (fingerprint_) print += itemsetPrint(itemset, support, prints_);
}

void CountingReceiver::Tally::addCounts(std::vector<std::uint64_t>& counts) const {
  // Only ever grows, as an earlier tally may have needed more sizes. It leaves at least 24
  // entries, hence the trimming by the callers.
  if (counts.size() < kInlineSizes + large_.size()) counts.resize(kInlineSizes + large_.size(), 0);
  for (std::size_t k = 0; k < kInlineSizes; ++k) counts[k] += small_[k];
  for (std::size_t k = 0; k < large_.size(); ++k) counts[kInlineSizes + k] += large_[k];
}

std::vector<std::uint64_t> withoutTrailingZeros(std::vector<std::uint64_t> counts) {
  while (!counts.empty() && counts.back() == 0) counts.pop_back();
  return counts;
}

CountingReceiver::CountingReceiver(bool fingerprint, int items) : fingerprint_(fingerprint) {
  if (fingerprint_ && items > 0) {
    prints_.resize(static_cast<std::size_t>(items));
    for (std::size_t i = 0; i < prints_.size(); ++i) prints_[i] = itemPrint(i);
  }
  // Tallies keep the address of prints_ and read it without a lock, so the table is filled before
  // and must not change afterwards.
  tallies_.push_back(std::make_unique<Tally>(&prints_, fingerprint_));
}

CountingReceiver::~CountingReceiver() = default;

ItemsetReceiver::Part& CountingReceiver::first() { return *tallies_.front(); }

std::vector<ItemsetReceiver::Part*> CountingReceiver::split(Part&, std::size_t n) {
  std::vector<Part*> parts;
  parts.reserve(n);
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < n; ++i) {
    tallies_.push_back(std::make_unique<Tally>(&prints_, fingerprint_));
    parts.push_back(tallies_.back().get());
  }
  return parts;
}

std::vector<std::uint64_t> CountingReceiver::countsBySize() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> counts;
  for (const auto& tally : tallies_) tally->addCounts(counts);
  return withoutTrailingZeros(std::move(counts));
}

std::uint64_t CountingReceiver::total() const {
  // countsBySize takes the mutex, which is not recursive, so it must not be held here.
  const std::vector<std::uint64_t> counts = countsBySize();
  return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
}

std::uint64_t CountingReceiver::fingerprint() const {
  const std::lock_guard lock(mutex_);
  std::uint64_t print = 0;
  for (const auto& tally : tallies_) print += tally->print;
  return print;
}

std::uint64_t fingerprintOf(const FrequentItemsets& result) {
  std::uint64_t print = 0;
  for (const FrequentLevel& level : result.levels) {
    for (std::size_t i = 0; i < level.count(); ++i) {
      print += itemsetPrint(level.itemset(i), level.supports[i], nullptr);
    }
  }
  return print;
}

}  // namespace apriori::mining
