// Transactions held row by row as sorted item lists (compressed rows), the
// form every design builds its own layout from. A sparse file stays small
// here: 88,000 transactions of ten items are 3.5 MB where the dense byte
// matrix of the same file needs 1.45 GB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TransactionList {
  // 1 + the largest item number (0 when no transaction holds an item).
  int numItems = 0;
  // Transaction t is items[offsets[t], offsets[t + 1]).
  std::vector<std::size_t> offsets{0};
  // Each transaction's items ascending, without repeats.
  std::vector<int> items;

  int numTransactions() const { return static_cast<int>(offsets.size()) - 1; }
  std::span<const int> transaction(int t) const {
    const auto at = static_cast<std::size_t>(t);
    return {items.data() + offsets[at], offsets[at + 1] - offsets[at]};
  }

  // Sorts and deduplicates each row; numItems is 1 + the largest item unless
  // a larger `numItems` is given. Negative items are not allowed.
  static TransactionList fromRows(const std::vector<std::vector<int>>& rows, int numItems = 0);
};

// Either the transactions of a file or the one line that says why there are none.
struct TransactionListLoad {
  std::optional<TransactionList> list;
  std::string error;
};

// Reads a whole transaction file in one pass through the one reader of the
// format (data/transaction_reader.h): the same lines and items as the matrix
// loader and the scan. `name` labels the error line; any stream works, e.g.
// readTransactionList(std::cin, "standard input"). Fails with one line naming
// the file when reading fails part way (never taken for the end of the file),
// for an item of 2147483647 or more (numItems would not fit an int), for more
// than INT_MAX lines and when memory runs out. Never throws.
TransactionListLoad readTransactionList(std::istream& in, const std::string& name);
// Opens `path` (a regular file or a FIFO) and reads it. A folder, a device such
// as /dev/zero and a socket are refused with one line.
TransactionListLoad loadTransactionList(const std::string& path);
