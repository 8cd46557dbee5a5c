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

namespace apriori::data::formats::detail {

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

// Transaction id and item pairs with the ids of `tids` and `items` (in order
// of first appearance): the whole input, or one block of it.
struct TidItemRows {
  NameIndex tids;
  NameIndex items;
  std::vector<int> pairTids;           // line by line: the transaction
  std::vector<int> pairItems;          // and the item
  std::vector<Position> itemsAt;       // where each item's name first stands
  std::vector<std::int64_t> tidLines;  // the line each transaction first stands on
  std::vector<int> tidItems;           // and the item named there
  bool headerPending = false;          // a header was asked for and no line came yet
  std::string error;
};
TidItemRows readTidItemRows(LineBlocks& blocks, const std::string& name, char separator,
                            bool header, LineCount count = {});
// The transactions of `rows` (emptied of its pairs), ids as readTidItem gives them.
LoadedTransactions tidItemTransactions(TidItemRows& rows);

// A onehot header: the names of the columns, and each column's item id.
struct OnehotHeader {
  NameIndex names;
  std::vector<int> column;
};
// A onehot file, or a block of its rows after the header (read before, into
// `header`); then only the rows and rowLines are set.
struct OnehotRows {
  LoadedTransactions loaded;
  bool headerRead = false;  // the walk read the header
  OnehotHeader header;
};
OnehotRows readOnehotRows(LineBlocks& blocks, const std::string& name, char separator,
                          const OnehotHeader* header, LineCount count = {});

LoadedTransactions readNames(LineBlocks& blocks, const std::string& name,
                             const FormatOptions& options, std::uint64_t bytesHint);
LoadedTransactions readOnehot(LineBlocks& blocks, const std::string& name,
                              const FormatOptions& options);
LoadedTransactions readTidItem(LineBlocks& blocks, const std::string& name,
                               const FormatOptions& options);

}  // namespace apriori::data::formats::detail
