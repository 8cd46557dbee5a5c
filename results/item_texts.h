// Each item's text in one output format, made once before any itemset is
// written: the writer then copies bytes instead of quoting per itemset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results/output_format.h"

class ItemLabels;

// Bytes that may be read beyond the end of a piece of text, so that it can
// be copied in fixed steps.
inline constexpr std::size_t kPad = 16;

class ItemTexts {
 public:
  ItemTexts(const ItemLabels& labels, OutputFormat format);

  int size() const { return static_cast<int>(offsets_.size()) - 1; }
  // Item i as it goes into an itemset's item list, with the separator that
  // comes before it in front: " 17" (text, csv), ",17" or ",\"milk\"" (jsonl).
  // In csv it is already in the form the inside of a quoted field needs.
  // kPad bytes after any text may be read (they are padding).
  std::string_view text(int item) const {
    const auto at = static_cast<std::size_t>(item);
    return {bytes_.data() + offsets_[at], offsets_[at + 1] - offsets_[at]};
  }
  // csv: the items field must be quoted when it holds this item.
  bool quotes(int item) const { return quotes_[static_cast<std::size_t>(item)] != 0; }
  // The longest text(): bounds what one item adds to a line.
  std::size_t longest() const { return longest_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> offsets_{0};
  std::vector<std::uint8_t> quotes_;
  std::size_t longest_ = 0;
};
