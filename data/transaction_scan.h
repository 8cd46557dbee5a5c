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

// Reads `filename` once, byte by byte, exactly as loadTransactions parses it:
// every digit run is an item, any other byte separates, only a line feed ends
// a line and a line feed at the very end starts no further line. The dims are
// the number of lines and 1 + the largest item number (0 when there are no
// items), so loading with them always fits. Fails for a file that cannot be
// read and for a count that does not fit a signed 32-bit integer.
TransactionScan scanTransactionFile(const std::string& filename);

// The same scan over an open stream; `name` only labels the error line.
TransactionScan scanTransactions(std::istream& in, const std::string& name);
