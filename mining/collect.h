// The receiver that keeps what a mining delivered in memory: the whole
// result in canonical order, for tests and for naming a difference.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "mining/counting_receiver.h"
#include "mining/frequent_itemsets.h"
#include "mining/itemset_receiver.h"
#include "mining/miner.h"

namespace apriori::mining {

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

// Prepares `data` for the design and mines it into a CollectingReceiver.
FrequentItemsets mineToResult(const Design& design, const data::TransactionList& data,
                              const MineParams& params);

}  // namespace apriori::mining
