// Reading transactions in any of the formats of format_options.h: the one
// entry point for apriori-mine and the other tools. Every format yields rows
// of dense item ids 0 .. n-1 and the labels that say what each id is called:
//   numbers   ids in ascending order of the file's numbers (labels: numbers);
//   names, onehot, tid-item   ids in the byte order of the names, so that the
//             ids, and with them the order of the output, do not depend on
//             the order the names appear in (labels: names).
// Failures are one line that starts with the input's name and, where it
// applies, "LINE:COLUMN:". Nothing here throws.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "data/formats/format_options.h"
#include "data/formats/line_blocks.h"
#include "data/item_labels.h"
#include "data/transaction_list.h"

namespace formats {

struct LoadedTransactions {
  TransactionList list;  // numItems == labels.size()
  ItemLabels labels;
  std::string error;  // empty on success; then list and labels hold the file
  bool ok() const { return error.empty(); }
};

// Reads the file at `path`, or standard input for "-" (named "standard input"
// in messages). A folder, a device, a socket and a closed standard input are
// refused with one line; a FIFO and a terminal are read to their end.
LoadedTransactions loadTransactions(const std::string& path, const FormatOptions& options);

// Reads a stream to its end; `name` starts the messages.
LoadedTransactions readTransactions(std::istream& in, const std::string& name,
                                    const FormatOptions& options);

// Reads blocks from any source (see line_blocks.h).
LoadedTransactions readTransactions(LineBlocks& blocks, const std::string& name,
                                    const FormatOptions& options);

// Parses bytes already in memory (not copied).
LoadedTransactions parseTransactions(std::string_view bytes, const std::string& name,
                                     const FormatOptions& options);

}  // namespace formats
