// What the checker's walks share: the data, the reported itemsets sorted
// without repeats, the problem list, and a buffer that adds local counts over
// the processes in fixed blocks before judging them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "check/check_progress.h"
#include "check/verify_counts.h"
#include "check/verify_levels.h"
#include "data/transaction_list.h"
#include "mining/reported_itemsets.h"

namespace apriori::check {

struct CheckContext {
  const data::TransactionList& data;
  std::int64_t minSupport;
  const mining::ReportedItemsets& reported;
  VerifyProblems& problems;
  const VerifyCounter& rows;
  // Global totals: the transactions holding each item, then all transactions.
  std::vector<std::int64_t> itemCounts;
  // The sizes of itemset the result claims: from minSize (at least 1) to
  // maxSize (0: no limit). The empty itemset lies outside them and is
  // judged apart.
  std::size_t minSize = 1;
  std::size_t maxSize = 0;
  CheckProgress* progress = nullptr;  // may be null

  void stage(CheckProgress::Stage stage) const {
    if (progress != nullptr) progress->stage(stage);
  }

  bool withinSizes(std::size_t k) const { return k >= minSize && upToMax(k); }
  bool upToMax(std::size_t k) const { return maxSize == 0 || k <= maxSize; }

  const containers::ItemsetTable& table() const { return reported.table(); }
  std::int64_t transactions() const { return itemCounts.back(); }
  std::int64_t itemCount(int item) const { return itemCounts[static_cast<std::size_t>(item)]; }

  std::string show(std::span<const int> items) const { return reported.show(items); }
  std::string show(std::size_t k, std::size_t i) const {
    std::vector<int> items;
    table().items(k, i, items);
    return show(items);
  }
  // Names a reported support that is not the count.
  void compare(std::size_t k, std::size_t i, std::int64_t counted) const {
    const std::int64_t support = table().support(k, i);
    if (counted == support) return;
    if (!problems.showing()) return problems.skip();
    problems.add(
        table().line(k, i),
        "wrong support: " + std::string(k == 0 ? "the empty itemset " : "") + show(k, i) +
            " reported " + std::to_string(support) + ", counted " + std::to_string(counted) +
            (counted < minSupport ? ", below the minimum " + std::to_string(minSupport) : ""));
  }
  void missing(std::span<const int> items, std::int64_t counted) const {
    if (!problems.showing()) return problems.skip();
    problems.add("missing: " + show(items) + " occurs in " +
                 mining::showCount(counted, "transaction") + " (minimum " +
                 std::to_string(minSupport) + ") but is not reported");
  }
};

// Local counts with what each is for. Every `capacity` counts (a number that
// depends only on the calls made, so the same in every process) they are
// added over the processes and handed to `judge` in order.
template <class Tag>
class CountBuffer {
 public:
  CountBuffer(const VerifyCounter& rows, std::function<void(const Tag&, std::int64_t)> judge,
              std::size_t capacity = std::size_t{1} << 20)
      : rows_(rows), judge_(std::move(judge)), capacity_(capacity) {
    tags_.reserve(capacity_);
    counts_.reserve(capacity_);
  }
  void add(const Tag& tag, std::int64_t localCount) {
    tags_.push_back(tag);
    counts_.push_back(localCount);
    if (counts_.size() >= capacity_) flush();
  }
  void flush() {
    if (counts_.empty()) return;
    rows_.total(counts_);
    for (std::size_t i = 0; i < counts_.size(); ++i) judge_(tags_[i], counts_[i]);
    tags_.clear();
    counts_.clear();
  }

 private:
  const VerifyCounter& rows_;
  std::function<void(const Tag&, std::int64_t)> judge_;
  std::size_t capacity_;
  std::vector<Tag> tags_;
  std::vector<std::int64_t> counts_;
};

}  // namespace apriori::check
