// Counting a transaction file's dimensions from the file itself, for callers
// that are not told how many transactions and items it holds.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "data/transaction_matrix.h"

// Either the dims of a file or the one line that says why there are none.
struct TransactionScan {
  std::optional<MatrixDims> dims;
  std::string error;
};

// Reads `filename` once through the one reader of the format
// (data/transaction_reader.h), exactly as loadTransactions parses it. The dims
// are the number of lines and 1 + the largest item number (0 when there are
// no items), so loading with them always fits. Fails with one line naming the
// file for a file that cannot be opened or read to its end (a read error is
// never taken for the end), for a folder, device, FIFO or socket (a scan is
// followed by a second read), and for a count that does not fit a signed
// 32-bit integer. Never throws.
TransactionScan scanTransactionFile(const std::string& filename);

// The same scan over an open stream; `name` only labels the error line.
TransactionScan scanTransactions(std::istream& in, const std::string& name);
