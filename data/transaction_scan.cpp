#include "data/transaction_scan.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

namespace {

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Long runs are cut in the message; the point is where the number stands.
constexpr std::size_t kShownDigits = 24;

TransactionScan failure(std::string error) {
  return TransactionScan{std::nullopt, std::move(error)};
}

}  // namespace

TransactionScan scanTransactions(std::istream& in, const std::string& name) {
  std::streambuf* buf = in.rdbuf();
  if (buf == nullptr) return failure(name + ": cannot read the file");
  constexpr int kEof = std::char_traits<char>::eof();
  std::int64_t lineFeeds = 0;
  std::int64_t largest = -1;
  int last = kEof;  // the byte before the end, to see whether the last line is ended
  for (;;) {
    int c = buf->sbumpc();
    if (isDigit(c)) {
      std::int64_t number = c - '0';
      std::string shown(1, static_cast<char>(c));
      bool tooLarge = false;
      while (isDigit(c = buf->sbumpc())) {
        if (shown.size() <= kShownDigits) shown.push_back(static_cast<char>(c));
        if (!tooLarge) number = number * 10 + (c - '0');
        // The item count is one more than the largest item, so INT_MAX itself
        // cannot be counted either.
        tooLarge = tooLarge || number >= INT_MAX;
      }
      if (tooLarge) {
        if (shown.size() > kShownDigits) shown = shown.substr(0, kShownDigits) + "...";
        return failure(name + ':' + std::to_string(lineFeeds + 1) + ": item " + shown +
                       " is too large (the largest item number is " + std::to_string(INT_MAX - 1) +
                       ')');
      }
      if (number > largest) largest = number;
      last = '0';
    }
    if (c == kEof) break;
    last = c;
    if (c == '\n') ++lineFeeds;
  }
  const std::int64_t lines = lineFeeds + (last != kEof && last != '\n' ? 1 : 0);
  if (lines > INT_MAX) {
    return failure(name + ": more than " + std::to_string(INT_MAX) + " lines");
  }
  MatrixDims dims;
  dims.numTransactions = static_cast<int>(lines);
  dims.numItems = static_cast<int>(largest + 1);
  return TransactionScan{dims, {}};
}

TransactionScan scanTransactionFile(const std::string& filename) {
  std::error_code ignored;
  // A folder opens like a file on Linux but reads as nothing; say what it is.
  if (std::filesystem::is_directory(filename, ignored)) {
    return failure(filename + ": cannot read: it is a folder");
  }
  errno = 0;
  std::ifstream in(filename, std::ios::binary);
  if (!in.good()) {
    const int cause = errno;
    return failure(filename + ": cannot read: " +
                   (cause != 0 ? std::strerror(cause) : "cannot open the file"));
  }
  return scanTransactions(in, filename);
}
