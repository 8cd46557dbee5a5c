// The checker's structural step, before any count: the reported itemsets
// sorted into levels with their item numbers checked, items ascending,
// duplicates and supports below the minimum found. Also the problem list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "results/itemset_file.h"

// Counts every problem; keeps the first `limit` as lines.
class VerifyProblems {
 public:
  explicit VerifyProblems(int limit) : limit_(limit < 0 ? 0 : limit) {}
  // Prefixed with "line N: " when the itemset was read from a file.
  void add(const ReportedItemset& at, const std::string& text);
  void add(const std::string& text);
  std::int64_t count() const { return count_; }
  std::vector<std::string>& shown() { return shown_; }

 private:
  std::int64_t limit_;
  std::int64_t count_ = 0;
  std::vector<std::string> shown_;
};

// The valid reported itemsets of one size, items ascending, in lexicographic
// order, each once; source[i] is the index of its first report.
struct VerifyLevel {
  std::size_t size = 0;
  std::vector<int> items;
  std::vector<std::size_t> source;

  std::size_t count() const { return source.size(); }
  std::span<const int> at(std::size_t i) const { return {items.data() + i * size, size}; }
  bool contains(std::span<const int> itemset) const;
};

// levels[k] holds the k-itemsets, k from 0 (the empty itemset) to one above
// the largest reported size. Each invalid item, repeated item, duplicate and
// support below `minSupport` is added to `problems`.
std::vector<VerifyLevel> sortIntoLevels(std::span<const ReportedItemset> reported, int numItems,
                                        std::int64_t minSupport, VerifyProblems& problems);

// "1 item", "3 items".
std::string showCount(std::int64_t count, const char* unit);
