#include "compare/fingerprint_receiver.h"

#include <array>

namespace {

// SplitMix64's finaliser: a well-mixed 64-bit value per input.
std::uint64_t mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Itemsets up to this size are counted in the part itself; larger ones are rare.
constexpr std::size_t kInlineSizes = 24;

}  // namespace

std::vector<std::uint64_t> itemPrints(int items) {
  std::vector<std::uint64_t> prints(items > 0 ? static_cast<std::size_t>(items) : 0);
  for (std::size_t i = 0; i < prints.size(); ++i) prints[i] = mix64(i * 0x2545f4914f6cdd1dull + 1);
  return prints;
}

// Each part on cache lines of its own: parts filled by different threads
// must not slow each other down, or the receiver would cost more on more threads.
struct alignas(64) FingerprintReceiver::Tally final : ItemsetReceiver::Part {
  explicit Tally(const std::vector<std::uint64_t>& prints) : prints(prints) {}

  const std::vector<std::uint64_t>& prints;
  std::uint64_t print = 0;
  std::array<std::uint64_t, kInlineSizes> small{};  // small[k - 1]: itemsets of size k
  std::vector<std::uint64_t> large;                 // large[k - 1 - kInlineSizes]

  void add(std::span<const int> itemset, std::int64_t support) override {
    const std::size_t size = itemset.size();
    if (size - 1 < kInlineSizes) {
      ++small[size - 1];
    } else if (size > kInlineSizes) {
      if (large.size() < size - kInlineSizes) large.resize(size - kInlineSizes, 0);
      ++large[size - 1 - kInlineSizes];
    }
    std::uint64_t sum = size * 0x100000001b3ull;
    for (const int item : itemset) {
      const auto at = static_cast<std::size_t>(item);
      // An item beyond the data is a wrong result: it must change the print, not read past it.
      sum += at < prints.size() ? prints[at] : mix64(at ^ 0x5bd1e995ull);
    }
    print += mix64(sum ^ mix64(static_cast<std::uint64_t>(support)));
  }
};

FingerprintReceiver::FingerprintReceiver(const std::vector<std::uint64_t>& prints)
    : prints_(prints) {
  tallies_.push_back(std::make_unique<Tally>(prints_));
}

FingerprintReceiver::~FingerprintReceiver() = default;

ItemsetReceiver::Part& FingerprintReceiver::first() { return *tallies_.front(); }

std::vector<ItemsetReceiver::Part*> FingerprintReceiver::split(Part&, std::size_t n) {
  std::vector<Part*> parts;
  parts.reserve(n);
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < n; ++i) {
    tallies_.push_back(std::make_unique<Tally>(prints_));
    parts.push_back(tallies_.back().get());
  }
  return parts;
}

std::vector<std::uint64_t> FingerprintReceiver::countsBySize() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::uint64_t> counts(kInlineSizes, 0);
  for (const auto& tally : tallies_) {
    for (std::size_t k = 0; k < kInlineSizes; ++k) counts[k] += tally->small[k];
    if (counts.size() < kInlineSizes + tally->large.size()) {
      counts.resize(kInlineSizes + tally->large.size(), 0);
    }
    for (std::size_t k = 0; k < tally->large.size(); ++k)
      counts[kInlineSizes + k] += tally->large[k];
  }
  while (!counts.empty() && counts.back() == 0) counts.pop_back();
  return counts;
}

std::uint64_t FingerprintReceiver::fingerprint() const {
  const std::lock_guard lock(mutex_);
  std::uint64_t print = 0;
  for (const auto& tally : tallies_) print += tally->print;
  return print;
}
