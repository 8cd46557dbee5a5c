#include "data/transaction_matrix.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>

std::optional<int> toInt32(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(begin, &end, 10);
  if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

void allocateMatrix(TransactionMatrix& matrix, MatrixDims& dims, int numTransactions,
                    int numItems) {
  if (numTransactions < 0 || numItems < 0) throw std::bad_alloc();
  // At least one byte each, so that empty tables and rows are still real blocks.
  const std::size_t rows = static_cast<std::size_t>(numTransactions);
  const std::size_t rowBytes = numItems > 0 ? static_cast<std::size_t>(numItems) : 1;
  auto table =
      static_cast<unsigned char**>(std::calloc(rows > 0 ? rows : 1, sizeof(unsigned char*)));
  if (table == nullptr) throw std::bad_alloc();
  for (std::size_t t = 0; t < rows; ++t) {
    table[t] = static_cast<unsigned char*>(std::calloc(rowBytes, 1));
    if (table[t] == nullptr) {
      for (std::size_t r = 0; r < t; ++r) std::free(table[r]);
      std::free(table);
      throw std::bad_alloc();
    }
  }
  matrix = table;
  dims.numTransactions = numTransactions;
  dims.numItems = numItems;
}

void releaseMatrix(TransactionMatrix& matrix, MatrixDims dims) {
  if (matrix == nullptr) return;
  for (int t = 0; t < dims.numTransactions; ++t) std::free(matrix[t]);
  std::free(matrix);
  matrix = nullptr;
}

namespace {

constexpr std::size_t kShownDigits = 24;

bool isDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// The rest of a digit run whose value has passed the 32-bit range: consumed so
// that the message can show it (shortened), then reported.
ParseError numberTooLarge(std::streambuf* buf, std::int64_t leading, std::int64_t row) {
  std::string shown = std::to_string(leading);
  int c;
  while (isDigit(c = buf->sbumpc())) {
    if (shown.size() <= kShownDigits) shown.push_back(static_cast<char>(c));
  }
  if (shown.size() > kShownDigits) shown = shown.substr(0, kShownDigits) + "...";
  return ParseError{ParseError::Kind::kNumberTooLarge, row + 1, 0, shown};
}

// The get area of any stream buffer. The parse walks the buffer's bytes in
// place, one at a time, keeping the position in a local pointer rather than
// calling sbumpc per byte (which stores the position back every time); the
// buffer is told how far the parse got before it is asked to refill.
struct GetArea : std::streambuf {
  static const char* next(std::streambuf& buf) { return (buf.*&GetArea::gptr)(); }
  static const char* end(std::streambuf& buf) { return (buf.*&GetArea::egptr)(); }
  static void consumeTo(std::streambuf& buf, const char* to) {
    (buf.*&GetArea::gbump)(static_cast<int>(to - next(buf)));
  }
};

// A number that ended within the 32-bit range but outside the matrix.
ParseError misfit(std::int64_t row, std::int64_t number, const MatrixDims& dims) {
  const ParseError::Kind kind = row >= dims.numTransactions
                                    ? ParseError::Kind::kLineBeyondTransactions
                                    : ParseError::Kind::kItemBeyondItems;
  return ParseError{kind, row + 1, number, std::to_string(number)};
}

}  // namespace

std::optional<ParseError> parseTransactions(TransactionMatrix matrix, const MatrixDims& dims,
                                            std::istream& in) {
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return std::nullopt;
  constexpr int kEof = std::char_traits<char>::eof();
  const std::int64_t numTransactions = dims.numTransactions;
  const std::int64_t numItems = dims.numItems;
  const std::int64_t prefetchBytes = std::min<std::int64_t>(numItems, 2048);
  // All state in locals, so that the loop keeps it in registers; the loop
  // body has no branch that depends on the bytes except the rare error exits.
  std::int64_t row = 0;
  std::int64_t number = 0;
  bool inRun = false;
  char single = 0;

  while (buf->sgetc() != kEof) {
    const char* p = GetArea::next(*buf);
    const char* end = GetArea::end(*buf);
    // An unbuffered stream offers no get area: its bytes come one at a time.
    const bool inPlace = p != end;
    if (!inPlace) {
      single = static_cast<char>(buf->sbumpc());
      p = &single;
      end = p + 1;
    }
    for (; p != end; ++p) {
      const auto byte = static_cast<unsigned char>(*p);
      const unsigned digit = byte - unsigned{'0'};
      const bool isDigit = digit < 10;
      if (inRun && !isDigit) {
        if (row >= numTransactions || number >= numItems) {
          if (inPlace) GetArea::consumeTo(*buf, p + 1);
          return misfit(row, number, dims);
        }
        matrix[row][number] = 1;
      }
      number = isDigit ? number * 10 + digit : 0;
      if (number > INT_MAX) {
        if (inPlace) GetArea::consumeTo(*buf, p + 1);
        return numberTooLarge(buf, number, row);
      }
      inRun = isDigit;
      if (byte == '\n') {
        ++row;
        // The cells of a row are written in no order a cache can guess, so
        // fetch a row two lines ahead of the parse (its first 2 KiB at most).
        if (row + 2 < numTransactions) {
          const unsigned char* ahead = matrix[row + 2];
          for (std::int64_t offset = 0; offset < prefetchBytes; offset += 64) {
            __builtin_prefetch(ahead + offset, 1);
          }
        }
      }
    }
    if (inPlace) GetArea::consumeTo(*buf, end);
  }
  // The end of the file ends a run like any other byte.
  if (inRun) {
    if (row >= numTransactions || number >= numItems) return misfit(row, number, dims);
    matrix[row][number] = 1;
  }
  return std::nullopt;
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
  }
  return text.str();
}

namespace {

std::optional<int> readCount(const std::string& filename, const std::string& text, const char* what,
                             std::ostream& diagnostics) {
  const std::optional<int> value = toInt32(text);
  if (!value || *value < 0) {
    diagnostics << filename << ": the number of " << what << " \"" << text
                << "\" is not a whole number from 0 to " << INT_MAX << '\n';
    return std::nullopt;
  }
  return value;
}

// Physical memory of the machine, so that a matrix that cannot fit is refused
// up front rather than left to the kernel's out-of-memory killer.
std::uint64_t physicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

bool loadTransactions(TransactionMatrix& matrix, MatrixDims& dims, const std::string& filename,
                      std::string numTransactions, std::string numItems,
                      std::ostream& diagnostics) {
  // A folder opens like a file here but cannot be read: it counts as unopenable.
  std::error_code ignored;
  if (std::filesystem::is_directory(filename, ignored)) return false;
  // One large buffer per load: the file arrives in a few big reads instead of
  // hundreds of small ones. It outlives the stream, which is declared after it.
  constexpr std::size_t kReadBufferBytes = std::size_t{1} << 20;
  const std::unique_ptr<char[]> readBuffer =
      std::make_unique_for_overwrite<char[]>(kReadBufferBytes);
  std::ifstream in;
  in.rdbuf()->pubsetbuf(readBuffer.get(), static_cast<std::streamsize>(kReadBufferBytes));
  in.open(filename);
  if (!in.good()) return false;

  const std::optional<int> items = readCount(filename, numItems, "items", diagnostics);
  if (!items) return false;
  const std::optional<int> transactions =
      readCount(filename, numTransactions, "transactions", diagnostics);
  if (!transactions) return false;

  // Each row is a heap block of its own, which the allocator rounds up to
  // 16 bytes with its 8-byte header and gives no less than 32: many narrow
  // rows cost far more than their cells.
  const std::uint64_t rowBytes = *items > 0 ? static_cast<std::uint64_t>(*items) : 1;
  const std::uint64_t rowBlock = std::max<std::uint64_t>(32, (rowBytes + 8 + 15) / 16 * 16);
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(*transactions) * (rowBlock + sizeof(unsigned char*));
  TransactionMatrix loaded = nullptr;
  MatrixDims loadedDims;
  try {
    if (bytes > physicalMemory()) throw std::bad_alloc();
    allocateMatrix(loaded, loadedDims, *transactions, *items);
  } catch (const std::bad_alloc&) {
    diagnostics << filename << ": cannot allocate a matrix of " << *transactions
                << " transactions by " << *items << " items (" << bytes << " bytes)\n";
    return false;
  }

  if (const std::optional<ParseError> error = parseTransactions(loaded, loadedDims, in)) {
    diagnostics << describeParseError(filename, *error, loadedDims) << '\n';
    releaseMatrix(loaded, loadedDims);
    return false;
  }
  matrix = loaded;
  dims = loadedDims;
  return true;
}
