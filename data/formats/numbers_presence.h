// Which numbers a file holds, noted while it is read, so that the whole-file
// renumbering need not walk every item again to find them (see
// numbers_format.h for the steps apart, as a distributed run takes them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/formats/line_blocks.h"
#include "data/formats/numbers_format.h"
#include "data/item_labels.h"

namespace formats::detail {

struct NumberPresence {
  // Numbers from here up are not noted: a table that large costs more than it saves.
  static constexpr std::uint64_t kLargestTable = std::uint64_t{1} << 24;
  std::vector<unsigned char> seen;  // seen[n] != 0: n occurs
  bool complete = true;             // false when a number was too large to note
};

// readNumberRows that notes the numbers in `presence` as well.
NumberRows readNumberRows(LineBlocks& blocks, const std::string& name, char separator,
                          std::uint64_t bytesHint, NumberPresence& presence);

// compactNumbers with the numbers already noted (when `presence` is complete).
ItemLabels compactNumbers(TransactionList& rows, const NumberPresence& presence);

}  // namespace formats::detail
