// One reader per format over the blocks of an input (see the formats'
// descriptions in format_options.h and transaction_formats.h). Each returns
// the rows and labels, or the one-line error; none throws but std::bad_alloc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/formats/format_options.h"
#include "data/formats/line_blocks.h"
#include "data/formats/name_index.h"
#include "data/formats/reading.h"
#include "data/formats/transaction_formats.h"

namespace formats::detail {

// Named items with the ids of `names` (in order of first appearance), rows as
// read, repeats kept: the whole input, or one block of it.
struct NameRows {
  TransactionList list;
  NameIndex names;
  std::vector<Position> firstSeen;  // where each name first stands
  std::string error;
};
NameRows readNameRows(LineBlocks& blocks, const std::string& name, char separator,
                      std::uint64_t bytesHint, LineCount count = {});

LoadedTransactions readNames(LineBlocks& blocks, const std::string& name,
                             const FormatOptions& options, std::uint64_t bytesHint);
LoadedTransactions readOnehot(LineBlocks& blocks, const std::string& name,
                              const FormatOptions& options);
LoadedTransactions readTidItem(LineBlocks& blocks, const std::string& name,
                               const FormatOptions& options);

}  // namespace formats::detail
