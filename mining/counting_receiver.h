// The receiver that keeps only what a mining delivered of each size and an
// order-free fingerprint of it: what --count reports, and what every timed
// run of a comparison mines into. Its work is a few additions per item and
// one mixing per itemset, done by the thread that found the itemset, each
// part on cache lines of its own, so it costs the same on every thread
// count; a receiver that collects the itemsets costs far more on one thread
// (one ever-growing store) than on several, and made the designs look
// superlinear.
//
// The fingerprint does not depend on the order of the itemsets or of their
// items, nor on how a design splits its output into parts; two results that
// differ anywhere (an item, a support) differ in it but by a chance of 2^-64.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "mining/frequent_itemsets.h"
#include "mining/itemset_receiver.h"

namespace apriori::mining {

class CountingReceiver : public ItemsetReceiver {
 public:
  // One part's counts of each size and fingerprint; CollectingReceiver
  // (mining/collect.h) keeps one beside its itemsets.
  struct alignas(64) Tally final : Part {
    // `prints` (may be null): item prints worked out up front.
    Tally(const std::vector<std::uint64_t>* prints, bool fingerprint)
        : prints_(prints), fingerprint_(fingerprint) {}
    void add(std::span<const int> itemset, std::int64_t support) override;
    // Adds the itemsets of size k to counts[k - 1], growing `counts` as needed.
    void addCounts(std::vector<std::uint64_t>& counts) const;

    std::uint64_t print = 0;

   private:
    // Itemsets up to this size are counted in the part itself; larger ones are rare.
    static constexpr std::size_t kInlineSizes = 24;
    const std::vector<std::uint64_t>* prints_;
    bool fingerprint_;
    std::array<std::uint64_t, kInlineSizes> small_{};  // small_[k - 1]: itemsets of size k
    std::vector<std::uint64_t> large_;                 // large_[k - 1 - kInlineSizes]
  };

  // Without `fingerprint`, only the counts are kept (--count: the mining's
  // own time, nothing spent on hashing every itemset). The prints of items
  // 0 .. items - 1 are worked out once, here; those of other items as they
  // come (the same prints, only slower).
  explicit CountingReceiver(bool fingerprint = true, int items = 0);
  ~CountingReceiver() override;
  CountingReceiver(const CountingReceiver&) = delete;
  CountingReceiver& operator=(const CountingReceiver&) = delete;

  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part&) override {}

  // counts[k - 1]: the itemsets of size k received; no trailing zeros. Call
  // once mining has returned.
  std::vector<std::uint64_t> countsBySize() const;
  std::uint64_t total() const;
  std::uint64_t fingerprint() const;

 private:
  bool fingerprint_;
  std::vector<std::uint64_t> prints_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Tally>> tallies_;
};

// The same fingerprint of a result held whole.
std::uint64_t fingerprintOf(const FrequentItemsets& result);
// counts without its trailing zeros.
std::vector<std::uint64_t> withoutTrailingZeros(std::vector<std::uint64_t> counts);

}  // namespace apriori::mining
