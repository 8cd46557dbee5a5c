/*
 * Collects itemsets in a linked list of bins whose order is the output order, so that parts filled
 * separately still join up in sequence. The mutex guards the shape of the list in split and take,
 * not the adds into a bin.
 */
#include "mining/table_receiver.h"

namespace apriori::mining {

struct TableReceiver::Bin final : ItemsetReceiver::Part {
  Bin(int numItems, const data::ItemLabels* labels) : itemsets(numItems, labels) {}
  void add(std::span<const int> items, std::int64_t support) override {
    itemsets.add(items, support);
  }
  ReportedItemsets itemsets;
  // The bin's own place in the list, which spares split a search; list iterators stay valid when
  // other bins are inserted.
  std::list<Bin>::iterator self;
};

TableReceiver::TableReceiver(int numItems, const data::ItemLabels* labels)
    : numItems_(numItems), labels_(labels) {
  bins_.emplace_back(numItems_, labels_);
  bins_.back().self = std::prev(bins_.end());
}

TableReceiver::~TableReceiver() = default;

ItemsetReceiver::Part& TableReceiver::first() { return bins_.front(); }

std::vector<ItemsetReceiver::Part*> TableReceiver::split(Part& at, std::size_t n) {
  std::vector<Part*> parts;
  const std::lock_guard lock(mutex_);
  auto where = std::next(static_cast<Bin&>(at).self);
  for (std::size_t i = 0; i < n; ++i) {
    // Each insert lands just before the fixed `where`, so new bins follow `at` in creation order.
    const auto bin = bins_.emplace(where, numItems_, labels_);
    bin->self = bin;
    parts.push_back(&*bin);
  }
  return parts;
}

void TableReceiver::close(Part&) {}

ReportedItemsets TableReceiver::take() {
  const std::lock_guard lock(mutex_);
  ReportedItemsets all(numItems_, labels_);
  while (!bins_.empty()) {
    all.append(std::move(bins_.front().itemsets));
    bins_.pop_front();
  }
  // Keeps first() valid after the list was emptied.
  bins_.emplace_back(numItems_, labels_);
  bins_.back().self = std::prev(bins_.end());
  return all;
}

}  // namespace apriori::mining
