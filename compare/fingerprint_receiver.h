// The receiver every timed run of a comparison mines into: it counts the
// itemsets of each size and sums an order-free fingerprint of them, and
// keeps nothing else. Its work is a few additions per item and one mixing
// per itemset, done by the thread that found the itemset, so it costs the
// same on every thread count; a receiver that collects the itemsets costs
// far more on one thread (one ever-growing store) than on several, and made
// the designs look superlinear.
//
// The fingerprint does not depend on the order of the itemsets or of their
// items, nor on how a design splits its output into parts; two results
// that differ anywhere (an item, a support) differ in it but by a chance of
// 2^-64. It is comparable between runs that use the same item prints only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "mining/itemset_receiver.h"

// One well-mixed 64-bit value per item 0 .. items - 1, the same on every call.
std::vector<std::uint64_t> itemPrints(int items);

class FingerprintReceiver final : public ItemsetReceiver {
 public:
  // `prints` (from itemPrints) must outlive the receiver.
  explicit FingerprintReceiver(const std::vector<std::uint64_t>& prints);
  ~FingerprintReceiver() override;
  FingerprintReceiver(const FingerprintReceiver&) = delete;
  FingerprintReceiver& operator=(const FingerprintReceiver&) = delete;

  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part&) override {}

  // counts[k - 1]: the itemsets of size k; no trailing zeros. Call once mining has returned.
  std::vector<std::uint64_t> countsBySize() const;
  std::uint64_t fingerprint() const;

 private:
  struct Tally;
  const std::vector<std::uint64_t>& prints_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Tally>> tallies_;
};
