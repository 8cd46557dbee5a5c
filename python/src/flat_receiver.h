// A receiver that keeps a mining's itemsets as three flat arrays, the form
// Python gets them in without an object per itemset: itemset i is
// items[offsets[i], offsets[i + 1]) with its count counts[i], the items of
// each ascending. The itemsets come in the order the design delivered them
// (for eclat, depth first). Each part fills arrays of its own (pod_buffer.h);
// when one part received everything (as on one thread) they are the result
// as they are, else take() joins them on the mining's threads.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "itemset_sorter.h"
#include "mining/itemset_receiver.h"
#include "pod_buffer.h"

namespace apriori::python {

class FlatReceiver : public mining::ItemsetReceiver {
 public:
  // The threads that fill parts; as many join them.
  explicit FlatReceiver(int threads = 1);
  ~FlatReceiver() override;
  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part&) override {}

  // Before mining: the items that may occur (mayOccur[i] != 0; for a
  // mining, the frequent ones), which lets each itemset be sorted through a
  // bit mask (itemset_sorter.h). Without it, or for any other item, by
  // insertion. Ignored once the receiver holds itemsets or more parts.
  void expectItems(std::span<const std::uint8_t> mayOccur);

  struct Bin;  // a part

  struct Arrays {
    PodBuffer<std::int64_t> offsets;  // itemsets + 1, from 0
    PodBuffer<std::int32_t> items;
    PodBuffer<std::int64_t> counts;
  };
  // After mining, once: every part's itemsets in the order of the parts.
  // The receiver is empty afterwards.
  Arrays take();

 private:
  void addBin(std::list<std::unique_ptr<Bin>>::iterator where);

  ItemsetSorter sorter_;  // read by every part while mining
  int threads_;
  mutable std::mutex mutex_;
  // In output order; split() inserts right after the part split.
  std::list<std::unique_ptr<Bin>> bins_;
};

}  // namespace apriori::python
