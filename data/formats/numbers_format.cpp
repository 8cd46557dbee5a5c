#include "data/formats/numbers_format.h"

#include <algorithm>
#include <istream>
#include <new>

#include "data/formats/reading.h"

namespace formats {
namespace {

// What to suggest for a token that is not a number.
std::string hintFor(std::string_view token, char separator) {
  if (separator == 0) {
    for (const char c : {',', ';', '|'}) {
      if (token.find(c) == std::string_view::npos) continue;
      std::string hint = "; for names separated by '" + std::string(1, c) +
                         "' use --format names --separator '" + std::string(1, c) + "'";
      if (c != '|') hint += ", for a header and rows of 0/1 --format onehot";
      return hint;
    }
  }
  return "; for item names use --format names";
}

class NumbersVisitor {
 public:
  NumbersVisitor(TransactionList& list, Tokenizer& tokenizer, const std::string& name,
                 char separator)
      : list_(&list), tokenizer_(&tokenizer), name_(&name), separator_(separator) {}

  bool field(const Field& field) {
    if (field.text.empty()) return true;  // between two separators
    std::uint64_t number = 0;
    bool digits = true;
    for (const char c : field.text) {
      const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
      digits &= digit < 10;
      // Saturates just above the largest number, so it never overflows.
      number = std::min<std::uint64_t>(number * 10 + digit, kLargestNumber + 1);
    }
    if (!digits || number > static_cast<std::uint64_t>(kLargestNumber)) [[unlikely]] {
      return refuse(field, digits);
    }
    list_->items.push_back(static_cast<int>(number));
    return true;
  }

  bool lineEnd(const char*) {
    const auto begin = list_->items.begin() + static_cast<std::ptrdiff_t>(list_->offsets.back());
    std::sort(begin, list_->items.end());
    list_->items.erase(std::unique(begin, list_->items.end()), list_->items.end());
    if (closeRow()) return true;
    error = detail::tooManyLines(*name_);
    return false;
  }

  std::string error;

 private:
  bool closeRow() { return detail::closeRow(*list_); }

  bool refuse(const Field& field, bool digits) {
    const std::string at = located(*name_, tokenizer_->position(field.at));
    if (digits) {
      std::string_view shown = field.text;
      const bool cut = shown.size() > kShownBytes;
      error = at + "item " + std::string(shown.substr(0, kShownBytes)) + (cut ? "..." : "") +
              " is too large (the largest item number is " + std::to_string(kLargestNumber) + ')';
    } else {
      error = at + showToken(field.text) + " is not an item number" +
              hintFor(field.text, separator_);
    }
    return false;
  }

  TransactionList* list_;
  Tokenizer* tokenizer_;
  const std::string* name_;
  char separator_;
};

}  // namespace

NumberRows readNumberRows(LineBlocks& blocks, const std::string& name, char separator,
                          std::uint64_t bytesHint) {
  NumberRows rows;
  try {
    detail::reserveFor(rows.list, bytesHint);
    Tokenizer tokenizer(Splitting{separator, false});
    NumbersVisitor visitor(rows.list, tokenizer, name, separator);
    rows.error = detail::walkAll(blocks, tokenizer, visitor, name);
  } catch (const std::bad_alloc&) {
    rows.error = detail::outOfMemory(name);
  }
  if (!rows.error.empty()) rows.list = TransactionList{};
  return rows;
}

NumberRows readNumberRows(std::istream& in, const std::string& name, char separator) {
  try {
    StreamSource source(in);
    LineBlocks blocks(source);
    return readNumberRows(blocks, name, separator);
  } catch (const std::bad_alloc&) {
    return {{}, detail::outOfMemory(name)};
  }
}

NumberRows parseNumberRows(std::string_view bytes, const std::string& name, bool fileStart,
                           char separator) {
  LineBlocks blocks(bytes, fileStart);
  return readNumberRows(blocks, name, separator, bytes.size());
}

std::vector<std::int64_t> distinctNumbers(const TransactionList& rows) {
  std::vector<std::int64_t> numbers;
  if (rows.items.empty()) return numbers;
  const int largest = *std::max_element(rows.items.begin(), rows.items.end());
  // A table over the range when it is not far larger than the items; sorting
  // a copy otherwise.
  if (static_cast<std::size_t>(largest) <= 4 * rows.items.size() + 1024) {
    std::vector<bool> seen(static_cast<std::size_t>(largest) + 1);
    for (const int item : rows.items) seen[static_cast<std::size_t>(item)] = true;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i]) numbers.push_back(static_cast<std::int64_t>(i));
    }
    return numbers;
  }
  numbers.assign(rows.items.begin(), rows.items.end());
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

bool renumber(TransactionList& rows, std::span<const std::int64_t> numbers) {
  rows.numItems = static_cast<int>(numbers.size());
  if (numbers.empty()) return rows.items.empty();
  if (numbers.front() < 0) return false;
  const std::int64_t largest = numbers.back();
  // 0 .. n-1 all present: every number is its own rank.
  if (largest + 1 == static_cast<std::int64_t>(numbers.size())) {
    for (const int item : rows.items) {
      if (item < 0 || item > largest) return false;
    }
    return true;
  }
  if (static_cast<std::uint64_t>(largest) <= 4 * rows.items.size() + 1024) {
    std::vector<int> rank(static_cast<std::size_t>(largest) + 1, -1);
    for (std::size_t r = 0; r < numbers.size(); ++r) {
      rank[static_cast<std::size_t>(numbers[r])] = static_cast<int>(r);
    }
    for (int& item : rows.items) {
      if (item < 0 || item > largest || rank[static_cast<std::size_t>(item)] < 0) return false;
      item = rank[static_cast<std::size_t>(item)];
    }
    return true;
  }
  for (int& item : rows.items) {
    const auto at = std::lower_bound(numbers.begin(), numbers.end(), item);
    if (at == numbers.end() || *at != item) return false;
    item = static_cast<int>(at - numbers.begin());
  }
  return true;
}

ItemLabels compactNumbers(TransactionList& rows) {
  std::vector<std::int64_t> numbers = distinctNumbers(rows);
  renumber(rows, numbers);
  return ItemLabels::numbers(std::move(numbers));
}

}  // namespace formats
