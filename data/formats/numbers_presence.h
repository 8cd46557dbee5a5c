// Which numbers a file holds, noted while it is read, so that the whole-file
// renumbering need not walk every item again to find them (see
// numbers_format.h for the steps apart, as a distributed run takes them).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/formats/line_blocks.h"
#include "data/formats/numbers_format.h"
#include "data/formats/reading.h"
#include "data/item_labels.h"

namespace apriori::data::formats::detail {

struct NumberPresence {
  // Numbers from here up are not noted: a table that large costs more than it saves.
  static constexpr std::uint64_t kLargestTable = std::uint64_t{1} << 24;
  std::vector<unsigned char> seen;  // seen[n] != 0: n occurs
  bool complete = true;             // false when a number was too large to note
};

// readNumberRows that notes the numbers in `presence` as well, for the
// whole input or for one block of it (see LineCount).
NumberRows readNumberRows(LineBlocks& blocks, const std::string& name, char separator,
                          std::uint64_t bytesHint, NumberPresence& presence, LineCount count = {});

// compactNumbers with the numbers already noted (when `presence` is complete).
ItemLabels compactNumbers(TransactionList& rows, const NumberPresence& presence);

// The numbers `presence` noted, ascending.
std::vector<std::int64_t> notedNumbers(const NumberPresence& presence);

// Each of a file's numbers to its id, the rank among `numbers` (ascending,
// distinct, holding every number asked for) as compactNumbers gives it, by
// the same table or search for a file of `items` items.
class NumberRanks {
 public:
  NumberRanks(const std::vector<std::int64_t>& numbers, std::size_t items);
  int operator()(int number) const {
    if (identity_) return number;
    if (!table_.empty()) return table_[static_cast<std::size_t>(number)];
    return static_cast<int>(std::lower_bound(numbers_->begin(), numbers_->end(), number) -
                            numbers_->begin());
  }
  bool identity() const { return identity_; }

 private:
  const std::vector<std::int64_t>* numbers_;
  bool identity_;
  std::vector<int> table_;
};

}  // namespace apriori::data::formats::detail
