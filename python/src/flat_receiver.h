// A receiver that keeps a mining's itemsets as three flat arrays, the form
// Python gets them in without an object per itemset: itemset i is
// items[offsets[i], offsets[i + 1]) with its count counts[i], the items of
// each ascending. The itemsets come in the order the design delivered them
// (for eclat, depth first), in malloc'ed blocks that numpy takes over
// without a copy when one part received everything.
#pragma once

#include <cstdint>
#include <list>
#include <mutex>
#include <vector>

#include "mining/itemset_receiver.h"
#include "pod_buffer.h"

class FlatReceiver : public ItemsetReceiver {
 public:
  FlatReceiver();
  ~FlatReceiver() override;
  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part&) override {}

  struct Arrays {
    PodBuffer<std::int64_t> offsets;  // itemsets + 1
    PodBuffer<std::int32_t> items;
    PodBuffer<std::int64_t> counts;
  };
  // After mining, once: every part's itemsets in the order of the parts.
  Arrays take();

 private:
  struct Bin;
  mutable std::mutex mutex_;
  std::list<Bin> bins_;  // in output order; split() inserts right after the part split
};
