/*
 * Turns a text file of item numbers into a table of zero-or-one bytes, or into one line saying why
 * it could not. The load opens the file, converts the two counts, checks the size against physical
 * memory, allocates, parses, and hands the table to the caller only when all of that succeeded.
 * During the parse the stream reader calls back into a small filler, which sets cells and stops
 * the reader at the first number outside the table. The table is raw memory, so it must be
 * released with the same dimensions it was allocated with.
 */
#include "data/transaction_matrix.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <istream>
#include <memory>
#include <new>
#include <sstream>

#include "data/input_file.h"
#include "data/source_streambuf.h"
#include "data/transaction_reader.h"

namespace apriori::data {

std::optional<int> toInt32(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older ERANGE would otherwise reject a
  // good number.
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  // Where long has 64 bits, 3000000000 converts without ERANGE and only the comparison with
  // INT_MAX refuses it. Text without a leading number leaves `end` at `begin`.
  if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

void allocateMatrix(TransactionMatrix& matrix, MatrixDims& dims, int numTransactions,
                    int numItems) {
  // A negative count would turn into a huge size when cast, so it is reported like memory running
  // out and callers have one exception to handle.
  if (numTransactions < 0 || numItems < 0) throw std::bad_alloc();
  // At least one byte each, so that empty tables and rows are still real blocks.
  const std::size_t rows = static_cast<std::size_t>(numTransactions);
  const std::size_t rowBytes = numItems > 0 ? static_cast<std::size_t>(numItems) : 1;
  auto table =
      static_cast<unsigned char**>(std::calloc(rows > 0 ? rows : 1, sizeof(unsigned char*)));
  if (table == nullptr) throw std::bad_alloc();
  for (std::size_t t = 0; t < rows; ++t) {
    // The zeros from calloc matter: the parse only ever writes ones, so a cell it does not touch
    // must already read as absent.
    table[t] = static_cast<unsigned char*>(std::calloc(rowBytes, 1));
    if (table[t] == nullptr) {
      // Only rows 0 to t - 1 exist at this point.
      for (std::size_t r = 0; r < t; ++r) std::free(table[r]);
      std::free(table);
      throw std::bad_alloc();
    }
  }
  // The caller's variables are set only after every row is allocated, so a throw leaves them as
  // they were.
  matrix = table;
  dims.numTransactions = numTransactions;
  dims.numItems = numItems;
}

// `dims` must still hold the row count used for the allocation, since it alone says how many row
// pointers to free. It is passed by value, so the caller's dimensions keep their numbers after the
// release.
void releaseMatrix(TransactionMatrix& matrix, MatrixDims dims) {
  if (matrix == nullptr) return;
  for (int t = 0; t < dims.numTransactions; ++t) std::free(matrix[t]);
  std::free(matrix);
  matrix = nullptr;
}

namespace {

// Sets the cells of the items the reader finds, refusing the first that lies
// outside the matrix.
class MatrixFiller {
 public:
  MatrixFiller(TransactionMatrix matrix, const MatrixDims& dims)
      : matrix_(matrix),
        numTransactions_(dims.numTransactions),
        numItems_(dims.numItems),
        prefetchBytes_(std::min<std::int64_t>(dims.numItems, 2048)) {}

  // Both numbers count from 0, so with 5 items the numbers 0 to 4 are accepted. Returning false
  // makes the reader stop. An item repeated on a line just sets the same cell again.
  bool item(std::int64_t row, std::int64_t number) {
    if (row >= numTransactions_ || number >= numItems_) return false;
    matrix_[row][number] = 1;
    return true;
  }

  // The cells of a row are written in no order a cache can guess, so fetch a
  // row two lines ahead of the parse (its first 2 KiB at most).
  void lineEnd(std::int64_t row) {
    // The last two rows have no row two ahead, and reading their pointer would run past the table.
    if (row + 2 < numTransactions_) {
      const unsigned char* ahead = matrix_[row + 2];
      // One prefetch for each 64 bytes: a row of 200 items takes four, at offsets 0, 64, 128 and
      // 192. The limit is never more than the row's own length.
      for (std::int64_t offset = 0; offset < prefetchBytes_; offset += 64) {
        __builtin_prefetch(ahead + offset, 1);
      }
    }
  }

 private:
  TransactionMatrix matrix_;
  std::int64_t numTransactions_;
  std::int64_t numItems_;
  std::int64_t prefetchBytes_;
};

}  // namespace

std::optional<ParseError> parseTransactions(TransactionMatrix matrix, const MatrixDims& dims,
                                            std::istream& in) {
  using transaction_reader::Stop;
  MatrixFiller filler(matrix, dims);
  const Stop stop = transaction_reader::readTransactionStream(in, filler);
  switch (stop.kind) {
    case Stop::Kind::kEnd:
      return std::nullopt;
    case Stop::Kind::kVisitor: {
      const ParseError::Kind kind = stop.line >= dims.numTransactions
                                        ? ParseError::Kind::kLineBeyondTransactions
                                        : ParseError::Kind::kItemBeyondItems;
      return ParseError{kind, stop.line + 1, stop.number, std::to_string(stop.number), {}};
    }
    case Stop::Kind::kTooLarge:
      // The number has no usable value here, so the error carries 0 and the digits as text.
      return ParseError{ParseError::Kind::kNumberTooLarge, stop.line + 1, 0, stop.text, {}};
    case Stop::Kind::kReadError:
      break;
  }
  return ParseError{ParseError::Kind::kReadError, stop.line + 1, 0, {}, stop.text};
}

std::string describeParseError(const std::string& filename, const ParseError& error,
                               const MatrixDims& dims) {
  std::ostringstream text;
  text << filename << ':' << error.line << ": ";
  switch (error.kind) {
    case ParseError::Kind::kLineBeyondTransactions:
      text << "line " << error.line << " holds item " << error.digits
           << " but the stated number of transactions is " << dims.numTransactions;
      break;
    case ParseError::Kind::kItemBeyondItems:
      text << "item " << error.digits << " is not below the stated number of items "
           << dims.numItems;
      break;
    case ParseError::Kind::kNumberTooLarge:
      text << "item " << error.digits << " is too large (the largest item number is " << INT_MAX
           << ')';
      break;
    case ParseError::Kind::kReadError:
      text << "cannot read the file: " << error.cause;
      break;
  }
  return text.str();
}

namespace {

std::optional<int> readCount(const std::string& filename, const std::string& text, const char* what,
                             std::ostream& diagnostics) {
  const std::optional<int> value = toInt32(text);
  // toInt32 ignores what follows the digits, so "12abc" passes as 12, while "-1" and an empty text
  // are refused.
  if (!value || *value < 0) {
    diagnostics << filename << ": the number of " << what << " \"" << text
                << "\" is not a whole number from 0 to " << INT_MAX << '\n';
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // With the maximum as the answer, the comparison in loadChecked never refuses a matrix.
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t matrixFootprint(int numTransactions, int numItems) {
  const std::uint64_t rowBytes = numItems > 0 ? static_cast<std::uint64_t>(numItems) : 1;
  // Adding 15 before dividing rounds up: 24 items give 47 / 16 * 16 = 32 bytes, and 25 items give
  // 48. With 8-byte pointers, 1000 rows of 25 items come to 56,000 bytes. Two int counts cannot
  // overflow the 64-bit product.
  const std::uint64_t rowBlock = std::max<std::uint64_t>(32, (rowBytes + 8 + 15) / 16 * 16);
  const std::uint64_t rows = numTransactions > 0 ? static_cast<std::uint64_t>(numTransactions) : 0;
  return rows * (rowBlock + sizeof(unsigned char*));
}

namespace {

bool loadChecked(TransactionMatrix& matrix, MatrixDims& dims, const std::string& filename,
                 const std::string& numTransactions, const std::string& numItems,
                 std::ostream& diagnostics) {
  // A folder opens like a file here but cannot be read: it counts as unopenable.
  std::error_code ignored;
  // The error_code overload does not throw for a missing path; it answers false and leaves the
  // verdict to the open below.
  if (std::filesystem::is_directory(filename, ignored)) return false;
  // The file as it is or decompressed (gzip, zstd), through one large buffer:
  // the file arrives in a few big reads instead of hundreds of small ones.
  std::string unopened;
  const std::unique_ptr<input::InputFile> file = input::InputFile::open(filename, unopened);
  if (file == nullptr) return false;
  // The buffer keeps a pointer to the file's byte source, so `file` has to be declared first and
  // destroyed last.
  input::SourceStreambuf buffer(file->bytes());
  std::istream in(&buffer);

  // The counts are read after the open, so a file that cannot be opened stays silent even when the
  // counts are wrong too.
  const std::optional<int> items = readCount(filename, numItems, "items", diagnostics);
  if (!items) return false;
  const std::optional<int> transactions =
      readCount(filename, numTransactions, "transactions", diagnostics);
  if (!transactions) return false;

  // Computed outside the try block because the failure message also prints it.
  const std::uint64_t bytes = matrixFootprint(*transactions, *items);
  TransactionMatrix loaded = nullptr;
  MatrixDims loadedDims;
  try {
    // Thrown here so that a matrix too big for the machine and a failed allocation share one
    // message.
    if (bytes > physicalMemory()) throw std::bad_alloc();
    allocateMatrix(loaded, loadedDims, *transactions, *items);
  } catch (const std::bad_alloc&) {
    diagnostics << filename << ": cannot allocate a matrix of " << *transactions
                << " transactions by " << *items << " items (" << bytes << " bytes)\n";
    return false;
  }

  std::optional<ParseError> error;
  try {
    error = parseTransactions(loaded, loadedDims, in);
    if (error) diagnostics << describeParseError(filename, *error, loadedDims) << '\n';
  } catch (...) {
    // A raw table has no destructor, so it is freed by hand before the exception travels on to
    // loadTransactions.
    releaseMatrix(loaded, loadedDims);
    throw;
  }
  // A file that changed while it was read gave the rows of no real file.
  if (const std::string change = error ? "" : file->change(); !change.empty()) {
    diagnostics << filename << ": " << change << '\n';
    // Filled in only to take the release path below; the message is already printed, so the line
    // number 0 is never shown.
    error = ParseError{ParseError::Kind::kReadError, 0, 0, {}, change};
  }
  if (error) {
    releaseMatrix(loaded, loadedDims);
    return false;
  }
  // From here the caller owns the table. A matrix it held before is overwritten, not freed, so it
  // has to be released before loading again.
  matrix = loaded;
  dims = loadedDims;
  return true;
}

}  // namespace

bool loadTransactions(TransactionMatrix& matrix, MatrixDims& dims, const std::string& filename,
                      std::string numTransactions, std::string numItems,
                      std::ostream& diagnostics) {
  // The read buffer and the messages allocate too; no exception leaves a load.
  try {
    return loadChecked(matrix, dims, filename, numTransactions, numItems, diagnostics);
  } catch (const std::exception& error) {
    // A matrix that cannot be allocated has been reported inside with its size; what arrives here
    // comes from the other steps, such as the read buffer or the parse.
    diagnostics << filename << ": cannot load the file: " << error.what() << '\n';
    return false;
  }
}

}  // namespace apriori::data
