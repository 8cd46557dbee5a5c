#include "data/transaction_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <new>

#include "data/file_kind.h"
#include "data/input_file.h"
#include "data/source_streambuf.h"
#include "data/transaction_reader.h"

TransactionList TransactionList::fromRows(const std::vector<std::vector<int>>& rows, int numItems) {
  TransactionList list;
  list.numItems = numItems;
  for (const std::vector<int>& row : rows) {
    std::vector<int> sorted = row;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int item : sorted) list.numItems = std::max(list.numItems, item + 1);
    list.items.insert(list.items.end(), sorted.begin(), sorted.end());
    list.offsets.push_back(list.items.size());
  }
  return list;
}

namespace {

// Appends the items of each line to the list and closes the line at its end:
// sorted, without repeats. Only the items are held, so a large item number
// costs no more than a small one.
class ListBuilder {
 public:
  explicit ListBuilder(TransactionList& list) : list_(&list) {}

  bool item(std::int64_t, std::int64_t number) {
    // numItems is one more than the largest item and must fit an int.
    if (number >= INT_MAX) return false;
    list_->items.push_back(static_cast<int>(number));
    largest_ = std::max(largest_, number);
    return true;
  }

  void lineEnd(std::int64_t) {
    if (tooManyLines_) return;
    if (list_->offsets.size() > static_cast<std::size_t>(INT_MAX)) {
      tooManyLines_ = true;
      return;
    }
    const auto begin = list_->items.begin() + static_cast<std::ptrdiff_t>(list_->offsets.back());
    std::sort(begin, list_->items.end());
    list_->items.erase(std::unique(begin, list_->items.end()), list_->items.end());
    list_->offsets.push_back(list_->items.size());
  }

  bool tooManyLines() const { return tooManyLines_; }
  std::int64_t largest() const { return largest_; }

 private:
  TransactionList* list_;  // a pointer, so that the reader can copy the builder
  std::int64_t largest_ = -1;
  bool tooManyLines_ = false;
};

TransactionListLoad failure(std::string error) { return {std::nullopt, std::move(error)}; }

// `bytes`, when known, sizes the arrays up front: every item takes at least
// two bytes of the file (a digit and a separator), so the item array never
// grows, and growing it by doubling cost more than the parse itself on large
// files. Only the pages written are ever touched, so the excess costs nothing.
TransactionListLoad read(std::istream& in, const std::string& name, std::uintmax_t bytes = 0) {
  using transaction_reader::Stop;
  TransactionList list;
  if (bytes > 0) {
    list.items.reserve(static_cast<std::size_t>(bytes / 2 + 1));
    list.offsets.reserve(static_cast<std::size_t>(bytes / 16 + 2));
  }
  ListBuilder builder(list);
  const Stop stop = transaction_reader::readTransactionStream(in, builder);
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
  // The last line, when the file does not end with a line end.
  if (static_cast<std::int64_t>(list.offsets.size()) - 1 < stop.line) builder.lineEnd(stop.line);
  if (builder.tooManyLines() || stop.line > INT_MAX) {
    return failure(name + ": more than " + std::to_string(INT_MAX) + " lines");
  }
  list.numItems = static_cast<int>(builder.largest() + 1);
  return {std::move(list), {}};
}

}  // namespace

TransactionListLoad readTransactionList(std::istream& in, const std::string& name) {
  try {
    return read(in, name);
  } catch (const std::bad_alloc&) {
    return failure(name + ": out of memory while reading the transactions");
  }
}

TransactionListLoad loadTransactionList(const std::string& path) {
  // A pipe is read once, which is all this needs; a device never ends.
  const FileKind kind = fileKind(path);
  if (kind != FileKind::kRegular && kind != FileKind::kMissing && kind != FileKind::kFifo) {
    return failure(describeNonRegular(path));
  }
  try {
    std::string error;
    const std::unique_ptr<input::InputFile> file = input::InputFile::open(path, error);
    if (file == nullptr) return failure(path + ": cannot open the file: " + error);
    // A large buffer: fewer read calls, and the parse walks it in place. A
    // compressed file (gzip, zstd) is read as the plain one.
    input::SourceStreambuf buffer(file->bytes());
    std::istream in(&buffer);
    const bool plain = file->compression() == input::Compression::none;
    TransactionListLoad load = read(in, path, plain ? file->sizeHint() : 0);
    if (const std::string change = load.list ? file->change() : ""; !change.empty()) {
      return failure(path + ": " + change);
    }
    return load;
  } catch (const std::bad_alloc&) {
    return failure(path + ": out of memory while reading the transactions");
  }
}
