// A receiver that keeps what a design delivers, packed, in the order of its
// parts: one process's piece of a search split between processes, held
// until it is formatted at its place in the shared output or sent to the
// process that writes it. Each itemset takes its size, its support and its
// items, one int each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <span>
#include <vector>

#include "mining/itemset_receiver.h"

namespace apriori::distributed {

class PackedItemsets final : public ItemsetReceiver {
 public:
  PackedItemsets();
  PackedItemsets(const PackedItemsets&) = delete;
  PackedItemsets& operator=(const PackedItemsets&) = delete;

  Part& first() override { return parts_.front(); }
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part&) override {}

  // Every itemset, in the order of the parts. Once mining has returned.
  void forEach(const std::function<void(std::span<const int>, std::int64_t)>& visit) const;
  // The whole record, parts joined in order (for sending), and the reverse.
  std::vector<int> joined() const;
  static void forEachIn(std::span<const int> packed,
                        const std::function<void(std::span<const int>, std::int64_t)>& visit);
  std::uint64_t itemsets() const;
  std::size_t bytes() const;

 private:
  class Packed final : public Part {
   public:
    void add(std::span<const int> items, std::int64_t support) override;
    std::vector<int> ints;
    std::uint64_t count = 0;
  };
  std::mutex mutex_;
  std::list<Packed> parts_;  // in output order; a list keeps parts in place
};

}  // namespace apriori::distributed
