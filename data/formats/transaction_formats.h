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

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "data/formats/format_options.h"
#include "data/formats/line_blocks.h"
#include "data/formats/tokenizer.h"
#include "data/input_file.h"
#include "data/item_labels.h"
#include "data/transaction_list.h"

namespace apriori::data::formats {

struct LoadedTransactions {
  TransactionList list;  // numItems == labels.size()
  ItemLabels labels;
  // For messages about items and transactions. Where each item's name first
  // stands (the formats of names; empty for numbers).
  std::vector<Position> firstSeen;
  // The line each transaction starts on, when transaction t is not line t + 1
  // (onehot's header and blank lines; tid-item, where an id's lines may lie
  // anywhere); empty otherwise.
  std::vector<std::int64_t> rowLines;
  // tid-item: the item that line names (an id of `list`).
  std::vector<int> rowLineItems;
  std::string error;  // empty on success; then list and labels hold the file
  bool ok() const { return error.empty(); }
};

// How many threads read an input, in blocks of how many bytes (0: chosen from
// its size and the threads, and a small input is read on one thread). A
// regular file is read on several threads; standard input, pipes and
// compressed files on one.
struct LoadThreads {
  int threads = 1;
  std::uint64_t blockBytes = 0;
};

// Reads the file at `path`, or standard input for "-" (named "standard input"
// in messages). A folder, a device, a socket and a closed standard input are
// refused with one line; a FIFO and a terminal are read to their end. A file
// compressed with gzip or zstd is read as the plain file; a regular file that
// changes while it is read (its size, its modification time, or the bytes
// read against its size) is refused.
LoadedTransactions loadTransactions(const std::string& path, const FormatOptions& options,
                                    const LoadThreads& threads = {});

// The same for a file already open; `name` starts the messages.
LoadedTransactions readInput(input::InputFile& file, const std::string& name,
                             const FormatOptions& options, const LoadThreads& threads = {});

// Reads a stream to its end; `name` starts the messages.
LoadedTransactions readTransactions(std::istream& in, const std::string& name,
                                    const FormatOptions& options);

// Reads blocks from any source (see line_blocks.h).
LoadedTransactions readTransactions(LineBlocks& blocks, const std::string& name,
                                    const FormatOptions& options);

// Parses bytes already in memory (not copied), on several threads as a file.
LoadedTransactions parseTransactions(std::string_view bytes, const std::string& name,
                                     const FormatOptions& options, const LoadThreads& threads = {});

}  // namespace apriori::data::formats
