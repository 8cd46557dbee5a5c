/*
 * Sorts reported itemsets into two groups: valid ones go to a table with their items ascending,
 * the others become a count and a limited list of messages. add() decides between them and passes
 * bad itemsets to reject(), which outside callers can also use directly. Collections filled
 * separately are joined with append().
 */
#include "mining/reported_itemsets.h"

#include <algorithm>

namespace apriori::mining {

ReportedItemsets::ReportedItemsets(int numItems, const data::ItemLabels* labels)
    : numItems_(numItems),
      labels_(labels),
      table_(numItems >= 0 ? containers::ItemsetTable(numItems) : containers::ItemsetTable()) {}

std::string ReportedItemsets::showItem(int item) const {
  if (labels_ != nullptr && item >= 0 && item < labels_->size()) {
    return std::string(labels_->label(item));
  }
  return std::to_string(item);
}

std::string ReportedItemsets::show(std::span<const int> items) const {
  std::string text = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ' ';
    text += showItem(items[i]);
  }
  return text + '}';
}

// The count grows even when the text is dropped, so reported() stays complete past the limit.
void ReportedItemsets::reject(std::int64_t line, const std::string& problem) {
  ++rejected_;
  if (rejections_.size() < kKeptRejections) {
    rejections_.push_back(line > 0 ? "line " + std::to_string(line) + ": " + problem : problem);
  }
}

void ReportedItemsets::add(std::span<const int> items, std::int64_t support, std::int64_t line) {
  // The usual case first: items ascending and in range.
  bool plain = items.empty() || (items[0] >= 0 && (numItems_ < 0 || items.back() < numItems_));
  for (std::size_t i = 1; i < items.size() && plain; ++i) plain = items[i - 1] < items[i];
  if (plain) {
    table_.add(items, support, line);
    return;
  }
  const auto outside = std::ranges::find_if(
      items, [&](int item) { return item < 0 || (numItems_ >= 0 && item >= numItems_); });
  if (outside != items.end()) {
    std::string where;
    if (numItems_ < 0) {
      where = ", below 0";
    } else if (numItems_ > 0) {
      where = ", outside 0.." + std::to_string(numItems_ - 1) + " (the data has " +
              showCount(numItems_, "item") + ")";
    } else {
      where = ", but the data has no items";
    }
    reject(line, "item out of range: " + show(items) + " holds item " + showItem(*outside) + where);
    return;
  }
  // Sorting a copy puts repeats side by side, so 3 1 3 becomes 1 3 3 and 3 is found, while the
  // message still shows the given order.
  sorted_.assign(items.begin(), items.end());
  std::ranges::sort(sorted_);
  const auto twice = std::ranges::adjacent_find(sorted_);
  if (twice != sorted_.end()) {
    reject(line,
           "repeated item: " + show(items) + " holds item " + showItem(*twice) + " more than once");
    return;
  }
  table_.add(sorted_, support, line);
}

void ReportedItemsets::append(ReportedItemsets&& other) {
  if (table_.size() == 0 && rejected_ == 0) {
    table_ = std::move(other.table_);
  } else {
    table_.append(other.table_);
  }
  other.table_ = containers::ItemsetTable();
  rejected_ += other.rejected_;
  for (std::string& problem : other.rejections_) {
    // With 990 texts here and 30 in the other, 10 move over, though all 30 are counted.
    if (rejections_.size() >= kKeptRejections) break;
    rejections_.push_back(std::move(problem));
  }
  other.rejections_.clear();
}

std::string showCount(std::int64_t count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

}  // namespace apriori::mining
