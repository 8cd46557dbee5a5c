#include "check/verify_counts.h"

#include <algorithm>

namespace {

bool inRange(int item, int numItems) { return item >= 0 && item < numItems; }

}  // namespace

VerifyCounter::VerifyCounter(const TransactionList& data, const CountSum* sum)
    : data_(data), sum_(sum) {}

void VerifyCounter::total(std::span<std::int64_t> counts) const {
  if (sum_ != nullptr && *sum_) (*sum_)(counts);
}

std::vector<std::int64_t> VerifyCounter::countItems() const {
  const auto numItems = static_cast<std::size_t>(std::max(data_.numItems, 0));
  std::vector<std::int64_t> counts(numItems + 1, 0);
  for (int item : data_.items) {
    if (inRange(item, data_.numItems)) ++counts[static_cast<std::size_t>(item)];
  }
  counts[numItems] = data_.numTransactions();
  total(counts);
  return counts;
}
