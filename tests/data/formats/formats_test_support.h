// What the tests of the format readers share: transactions seen by their
// labels (so that a case states what a file means, not which ids it got),
// and a source that hands out a few bytes per read, as a slow pipe does.
// Header-only, without gtest: the readers' fuzzer uses the source too.
#pragma once

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/formats/line_blocks.h"
#include "data/formats/transaction_formats.h"

namespace formats_test {

using Rows = std::vector<std::vector<std::string>>;
using Labels = std::vector<std::string>;

// Each transaction as the labels of its items, in id order.
inline Rows labelledRows(const apriori::data::formats::LoadedTransactions& loaded) {
  Rows rows;
  for (int t = 0; t < loaded.list.numTransactions(); ++t) {
    std::vector<std::string>& row = rows.emplace_back();
    for (const int item : loaded.list.transaction(t)) {
      row.emplace_back(item >= 0 && item < loaded.labels.size() ? loaded.labels.label(item)
                                                                : "<bad id>");
    }
  }
  return rows;
}

inline Labels labelsOf(const apriori::data::ItemLabels& labels) {
  Labels all;
  for (int i = 0; i < labels.size(); ++i) all.emplace_back(labels.label(i));
  return all;
}

// Serves at most `step` bytes per read.
class TrickleSource : public apriori::data::formats::ByteSource {
 public:
  TrickleSource(std::string_view bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::size_t read(std::span<char> to) override {
    const std::size_t n = std::min({to.size(), step_, bytes_.size() - at_});
    std::memcpy(to.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view bytes_;
  std::size_t step_;
  std::size_t at_ = 0;
};

}  // namespace formats_test
