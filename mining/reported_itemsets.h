// The itemsets some program reported, as the checker takes them: every valid
// one packed in an ItemsetTable (items ascending), every other one kept only
// as the problem that names it (an item out of range, an item twice, a label
// no item has). Filled by the itemset file reader (results/read/itemset_file.h),
// by a TableReceiver during a mining, or from a result held whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "containers/itemset_table.h"
#include "data/item_labels.h"

namespace apriori::mining {

class ReportedItemsets {
 public:
  // Rejections kept as text beyond which only the count grows.
  static constexpr std::size_t kKeptRejections = 1000;

  // Items must lie in [0, numItems); a negative numItems allows every item
  // from 0 to INT_MAX. `labels`, when given, must outlive this object: it
  // names the items in messages, and the file reader maps each label to its
  // item through it.
  explicit ReportedItemsets(int numItems = -1, const data::ItemLabels* labels = nullptr);

  // Files the itemset with its items sorted, or records why it is not valid.
  // `items` may be in any order. `line`: 1-based line of a file, 0 when not
  // read from one.
  void add(std::span<const int> items, std::int64_t support, std::int64_t line = 0);
  // Records an itemset that cannot be filed, e.g. "unknown item: ...";
  // prefixed with its line when it has one.
  void reject(std::int64_t line, const std::string& problem);
  // Appends another collection (same item range), its itemsets after these.
  void append(ReportedItemsets&& other);

  int numItems() const { return numItems_; }
  const data::ItemLabels* labels() const { return labels_; }
  containers::ItemsetTable& table() { return table_; }
  const containers::ItemsetTable& table() const { return table_; }
  // Every itemset given, valid or not.
  std::int64_t reported() const { return static_cast<std::int64_t>(table_.size()) + rejected_; }
  std::int64_t rejected() const { return rejected_; }
  // The first kKeptRejections problems, in the order found.
  const std::vector<std::string>& rejections() const { return rejections_; }

  // "{1 3 5}" or "{milk bread}": the items by their labels when there are
  // labels (an item outside them by its number).
  std::string show(std::span<const int> items) const;
  std::string showItem(int item) const;

 private:
  int numItems_;
  const data::ItemLabels* labels_;
  containers::ItemsetTable table_;
  std::int64_t rejected_ = 0;
  std::vector<std::string> rejections_;
  std::vector<int> sorted_;  // scratch
};

// "1 item", "3 items".
std::string showCount(std::int64_t count, const char* unit);

}  // namespace apriori::mining
