#include "data/transaction_scan.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <new>

#include "data/file_kind.h"
#include "data/transaction_reader.h"

namespace {

TransactionScan failure(std::string error) {
  return TransactionScan{std::nullopt, std::move(error)};
}

// Keeps the largest item. The item count is one more than the largest item,
// so INT_MAX itself cannot be counted: it stops the scan.
struct LargestItem {
  std::int64_t largest = -1;
  bool item(std::int64_t, std::int64_t number) {
    if (number >= INT_MAX) return false;
    if (number > largest) largest = number;
    return true;
  }
  void lineEnd(std::int64_t) {}
};

TransactionScan scan(std::istream& in, const std::string& name) {
  using transaction_reader::Stop;
  LargestItem visitor;
  const Stop stop = transaction_reader::readTransactionStream(in, visitor);
  switch (stop.kind) {
    case Stop::Kind::kEnd:
      break;
    case Stop::Kind::kVisitor:
      return failure(
          transaction_reader::describeTooLargeItem(name, stop.line, std::to_string(stop.number)));
    case Stop::Kind::kTooLarge:
      return failure(transaction_reader::describeTooLargeItem(name, stop.line, stop.text));
    case Stop::Kind::kReadError:
      return failure(transaction_reader::describeReadError(name, stop.line, stop.text));
  }
  if (stop.line > INT_MAX) {
    return failure(name + ": more than " + std::to_string(INT_MAX) + " lines");
  }
  MatrixDims dims;
  dims.numTransactions = static_cast<int>(stop.line);
  dims.numItems = static_cast<int>(visitor.largest + 1);
  return TransactionScan{dims, {}};
}

}  // namespace

TransactionScan scanTransactions(std::istream& in, const std::string& name) {
  try {
    return scan(in, name);
  } catch (const std::bad_alloc&) {
    return failure(name + ": out of memory while reading the file");
  }
}

TransactionScan scanTransactionFile(const std::string& filename) {
  // A folder opens like a file on Linux but reads as nothing; say what it is.
  // A device never ends, and a pipe cannot be read a second time to load it.
  const FileKind kind = fileKind(filename);
  if (kind == FileKind::kFolder) return failure(filename + ": cannot read: it is a folder");
  if (kind != FileKind::kRegular && kind != FileKind::kMissing) {
    return failure(describeNonRegular(filename));
  }
  try {
    errno = 0;
    std::ifstream in(filename, std::ios::binary);
    if (!in.good()) {
      const int cause = errno;
      return failure(filename + ": cannot read: " +
                     (cause != 0 ? std::strerror(cause) : "cannot open the file"));
    }
    return scanTransactions(in, filename);
  } catch (const std::bad_alloc&) {
    return failure(filename + ": out of memory while reading the file");
  }
}
