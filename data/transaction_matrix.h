// The transaction matrix: one row per transaction, one byte per item, filled
// from a plain-text transaction file (line t is transaction t; every run of
// decimal digits on it is an item number; any other byte separates numbers;
// the rules of lines are those of data/transaction_reader.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <iostream>
#include <optional>
#include <string>

namespace apriori::data {

// Row table of numTransactions row pointers, each owning numItems bytes that
// are 1 where the item occurs and 0 elsewhere. Null while nothing is loaded.
using TransactionMatrix = unsigned char**;

struct MatrixDims {
  int numTransactions = 0;
  int numItems = 0;
};

// Why a parse stopped before the end of the file. Nothing is written outside
// the matrix: the parse stops at the first number that does not fit. A read
// error of the stream is never taken for the end of the file.
struct ParseError {
  enum class Kind { kLineBeyondTransactions, kItemBeyondItems, kNumberTooLarge, kReadError };
  Kind kind;
  std::int64_t line;   // 1-based line of the offending number (or of the read error)
  std::int64_t value;  // the item number (for kItemBeyondItems)
  std::string digits;  // the digit run as written, shortened when very long
  std::string cause;   // why the stream failed (for kReadError)
};

// The standard decimal conversion of a count answer (leading blanks, optional
// sign, digits up to the first other character): "12abc" is 12. Empty when
// there is no number at the start or it lies outside the signed 32-bit range.
std::optional<int> toInt32(const std::string& text);

// Opens `filename`, converts the two count texts, allocates and parses.
// Returns false, silently, when the file cannot be opened. Returns false with
// one line on `diagnostics` when a count is not a whole number from 0 up, the
// matrix cannot be allocated, the file does not fit the stated counts, or
// reading it fails part way; then nothing stays allocated and `matrix` and
// `dims` are as they were. Never throws.
bool loadTransactions(TransactionMatrix& matrix, MatrixDims& dims, const std::string& filename,
                      std::string numTransactions, std::string numItems,
                      std::ostream& diagnostics = std::cerr);

// Allocates a zero-filled matrix and sets dims. Throws std::bad_alloc (having
// freed whatever it had allocated) when memory runs out.
void allocateMatrix(TransactionMatrix& matrix, MatrixDims& dims, int numTransactions, int numItems);

// One pass over the stream, one byte at a time from its buffer; sets the cells
// the file names. Returns the first number that does not fit, if any.
std::optional<ParseError> parseTransactions(TransactionMatrix matrix, const MatrixDims& dims,
                                            std::istream& in);

// The bytes a matrix takes on the heap: each row is a block of its own, which
// the allocator rounds up to 16 bytes with its 8-byte header and gives no less
// than 32, plus one row pointer. Many narrow rows cost far more than their cells.
std::uint64_t matrixFootprint(int numTransactions, int numItems);

// Physical memory of the machine (UINT64_MAX when unknown), so that a matrix
// that cannot fit is refused up front rather than left to the kernel's
// out-of-memory killer.
std::uint64_t physicalMemory();

// Frees the rows and the row table and sets `matrix` to null. Safe on null.
void releaseMatrix(TransactionMatrix& matrix, MatrixDims dims);

// The line that loadTransactions prints for a parse error.
std::string describeParseError(const std::string& filename, const ParseError& error,
                               const MatrixDims& dims);

}  // namespace apriori::data
