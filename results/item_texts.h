// Each item's text in one output format, made once before any itemset is
// written: the writer then copies bytes instead of quoting per itemset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "results/formatting.h"
#include "results/output_format.h"

namespace apriori::data {
class ItemLabels;
}  // namespace apriori::data

namespace apriori::results {

// Bytes that may be read beyond the end of a piece of text, so that it can
// be copied in fixed steps.
inline constexpr std::size_t kPad = 16;

class ItemTexts {
 public:
  // csv: `names` says whether cells get the spreadsheet guard (results/formatting.h).
  ItemTexts(const data::ItemLabels& labels, OutputFormat format,
            CsvNames names = CsvNames::guarded);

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
  bool quotes(int item) const { return (flags_[static_cast<std::size_t>(item)] & kQuotes) != 0; }
  // csv: an items field that starts with this item is guarded: it is quoted
  // and has a ' before the item's text, one byte more than its texts. Never
  // set with CsvNames::raw or in the other formats.
  bool guarded(int item) const { return (flags_[static_cast<std::size_t>(item)] & kGuard) != 0; }
  // The longest text(): bounds what one item adds to a line.
  std::size_t longest() const { return longest_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> offsets_{0};
  static constexpr std::uint8_t kQuotes = 1;
  static constexpr std::uint8_t kGuard = 2;
  std::vector<std::uint8_t> flags_;
  std::size_t longest_ = 0;
};

}  // namespace apriori::results
