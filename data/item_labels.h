// What the items of a TransactionList are called outside the program. The
// miners number items 0 .. n-1; a file calls them by numbers (which need not
// be dense: 5 and 2000000000) or by names. Item i is written as label(i), and
// an itemset file read back maps each label to its item again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace apriori::data {

class ItemLabels {
 public:
  ItemLabels() = default;
  // Item i is called by the number i (the numbers of the file are the items).
  static ItemLabels identity(int count);
  // Item i is called by the number original[i] (ascending, distinct).
  static ItemLabels numbers(std::vector<std::int64_t> original);
  // Item i is called names[i] (distinct).
  static ItemLabels names(std::vector<std::string> names);

  int size() const { return static_cast<int>(offsets_.size()) - 1; }
  // True when every label is a decimal number.
  bool numeric() const { return numeric_; }
  // The label of item i, as written.
  std::string_view label(int item) const {
    const auto at = static_cast<std::size_t>(item);
    return std::string_view(text_).substr(offsets_[at], offsets_[at + 1] - offsets_[at]);
  }
  // The item a label stands for, or nothing when no item has it.
  std::optional<int> find(std::string_view label) const;

 private:
  void append(std::string_view label);

  bool numeric_ = true;
  std::string text_;                            // every label, back to back
  std::vector<std::size_t> offsets_{0};         // label i is text_[offsets_[i], offsets_[i + 1])
  std::unordered_map<std::string, int> index_;  // label -> item
};

}  // namespace apriori::data
