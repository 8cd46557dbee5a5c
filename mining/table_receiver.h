// A receiver that keeps a mining's itemsets packed (mining/reported_itemsets.h),
// about a tenth of the memory of a result held as vectors: for --verify,
// which checks the whole result before anything is written, and for any
// later step that looks supports up.
#pragma once

#include <list>
#include <mutex>
#include <vector>

#include "mining/itemset_receiver.h"
#include "mining/reported_itemsets.h"

namespace apriori::mining {

class TableReceiver : public ItemsetReceiver {
 public:
  // Items of the data lie in [0, numItems); `labels` as in ReportedItemsets.
  explicit TableReceiver(int numItems, const data::ItemLabels* labels = nullptr);
  ~TableReceiver() override;
  Part& first() override;
  std::vector<Part*> split(Part& at, std::size_t n) override;
  void close(Part& part) override;

  // Every itemset received, in the order of the parts; an itemset that is
  // not valid (an item out of range or twice) is a rejection naming it.
  // Call once, after mining has returned.
  ReportedItemsets take();

 private:
  struct Bin;
  int numItems_;
  const data::ItemLabels* labels_;
  std::mutex mutex_;
  // In output order; split() inserts right after the part split.
  std::list<Bin> bins_;
};

}  // namespace apriori::mining
