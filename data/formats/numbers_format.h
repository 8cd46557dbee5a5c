// The strict reader of item numbers: blank-separated decimal numbers from 0 to
// 2147483647, one transaction a line; any other token is refused with its
// line and column and a hint. The file's numbers are then renumbered to dense
// ids 0 .. n-1 in ascending order of the numbers, and ItemLabels::numbers
// keeps what each id is called: the one renumbering every tool uses, so that
// items 5 and 2000000000 cost two ids, not two billion.
//
// The steps are apart for the processes of a distributed run, each of which
// reads only its share of the file: read the share with readNumberRows or
// parseNumberRows (items left as the file's numbers), gather every process's
// distinctNumbers into one ascending list, then renumber each share by it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/formats/line_blocks.h"
#include "data/item_labels.h"
#include "data/transaction_list.h"

namespace apriori::data::formats {

// The largest item number a file may hold.
inline constexpr std::int64_t kLargestNumber = 2147483647;

// A file's transactions with their items still called by the file's numbers.
struct NumberRows {
  TransactionList list;  // each row ascending, without repeats; numItems is left 0
  std::string error;     // empty on success; otherwise one line naming the input
};

// Reads every block. `separator` 0 splits at blanks; another byte splits
// fields at it (empty fields are skipped). `bytesHint`, when known, sizes the
// arrays up front. Never throws.
NumberRows readNumberRows(LineBlocks& blocks, const std::string& name, char separator = 0,
                          std::uint64_t bytesHint = 0);
// The same over a stream (e.g. a share of a file served by a stream buffer)
// or over bytes in memory. A byte order mark is skipped only at `fileStart`
// (a share that begins at offset 0); line numbers in a message count from
// the start of the stream or the bytes.
NumberRows readNumberRows(std::istream& in, const std::string& name, bool fileStart = true,
                          char separator = 0);
NumberRows parseNumberRows(std::string_view bytes, const std::string& name, bool fileStart = true,
                           char separator = 0);

// Every number of `rows`, ascending, once.
std::vector<std::int64_t> distinctNumbers(const TransactionList& rows);
// Replaces each number by its rank in `numbers` (ascending, distinct) and sets
// numItems to numbers.size(); rows stay ascending. False, with `rows` left
// unusable, when a number of `rows` is not in `numbers`.
bool renumber(TransactionList& rows, std::span<const std::int64_t> numbers);
// Both at once for a whole file: dense ids, and what each is called.
ItemLabels compactNumbers(TransactionList& rows);

}  // namespace apriori::data::formats
