// Receivers that keep what a mining delivered in memory: the whole result in
// canonical order (for tests and for naming a difference), or only its
// counts and an order-free fingerprint (for comparing runs cheaply).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "mining/frequent_itemsets.h"
#include "mining/itemset_receiver.h"
#include "mining/miner.h"

// Collects every itemset. result() gives them in canonical form: items of
// each itemset ascending, levels by size, each level in lexicographic order,
// whatever order the design delivered them in.
class CollectingReceiver : public ItemsetReceiver {
 public:
  CollectingReceiver();
  ~CollectingReceiver() override;
  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part& part) override;

  // Every itemset received, in canonical form. Call once mining has returned.
  FrequentItemsets result() const;
  // The same counts and fingerprint as a CountingReceiver's, kept as they come.
  std::vector<std::uint64_t> countsBySize() const;
  std::uint64_t fingerprint() const;
  // Every part was closed (a design's duty).
  bool allClosed() const;

 private:
  struct Bin;
  friend struct Bin;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Bin>> bins_;
};

// Counts per size and a fingerprint of the set of (itemset, support) pairs
// that does not depend on the order of itemsets or of their items.
class CountingReceiver : public ItemsetReceiver {
  friend class CollectingReceiver;

 public:
  // Without `fingerprint`, only the counts are kept (--count: the mining's
  // own time, nothing spent on hashing every itemset).
  explicit CountingReceiver(bool fingerprint = true);
  ~CountingReceiver() override;
  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part&) override {}

  // counts[k - 1]: the itemsets of size k received; no trailing zeros.
  std::vector<std::uint64_t> countsBySize() const;
  std::uint64_t total() const;
  std::uint64_t fingerprint() const;

 private:
  struct Tally;
  bool fingerprint_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Tally>> tallies_;
};

// The same fingerprint of a result held whole.
std::uint64_t fingerprintOf(const FrequentItemsets& result);

// Prepares `data` for the design and mines it into a CollectingReceiver.
FrequentItemsets mineToResult(const Design& design, const TransactionList& data,
                              const MineParams& params);
