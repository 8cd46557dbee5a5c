// The renumbering of item numbers to dense ids (see numbers_format.h). A
// table over the range of numbers when it is not far larger than the items
// (a byte per number: no read-modify-write chains on shared words), sorting
// and searching otherwise, so that 5 and 2147483647 cost two entries.
#include <algorithm>

#include "data/formats/numbers_format.h"
#include "data/formats/numbers_presence.h"

namespace apriori::data::formats {
namespace {

bool tableFits(std::int64_t largest, std::size_t items) {
  return static_cast<std::uint64_t>(largest) <= 4 * static_cast<std::uint64_t>(items) + 1024;
}

// Every number its rank in `numbers`, which holds them all; a number absent
// from `numbers` makes it false (and leaves `items` part renumbered).
bool toRanks(std::vector<int>& items, std::span<const std::int64_t> numbers, bool checked) {
  const std::int64_t largest = numbers.back();
  if (tableFits(largest, items.size())) {
    std::vector<int> rank(static_cast<std::size_t>(largest) + 1, -1);
    for (std::size_t r = 0; r < numbers.size(); ++r) {
      rank[static_cast<std::size_t>(numbers[r])] = static_cast<int>(r);
    }
    for (int& item : items) {
      if (checked && (item < 0 || item > largest || rank[static_cast<std::size_t>(item)] < 0)) {
        return false;
      }
      item = rank[static_cast<std::size_t>(item)];
    }
    return true;
  }
  for (int& item : items) {
    const auto at = std::lower_bound(numbers.begin(), numbers.end(), item);
    if (at == numbers.end() || *at != item) return false;
    item = static_cast<int>(at - numbers.begin());
  }
  return true;
}

bool isIdentity(std::span<const std::int64_t> numbers) {
  return !numbers.empty() && numbers.front() == 0 &&
         numbers.back() + 1 == static_cast<std::int64_t>(numbers.size());
}

}  // namespace

std::vector<std::int64_t> distinctNumbers(const TransactionList& rows) {
  std::vector<std::int64_t> numbers;
  if (rows.items.empty()) return numbers;
  const auto [smallest, largest] = std::minmax_element(rows.items.begin(), rows.items.end());
  if (*smallest >= 0 && tableFits(*largest, rows.items.size())) {
    std::vector<unsigned char> seen(static_cast<std::size_t>(*largest) + 1, 0);
    for (const int item : rows.items) seen[static_cast<std::size_t>(item)] = 1;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (seen[i] != 0) numbers.push_back(static_cast<std::int64_t>(i));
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
  if (isIdentity(numbers)) {
    const std::int64_t largest = numbers.back();
    return std::all_of(rows.items.begin(), rows.items.end(),
                       [largest](int item) { return item >= 0 && item <= largest; });
  }
  return toRanks(rows.items, numbers, true);
}

namespace {

ItemLabels compact(TransactionList& rows, std::vector<std::int64_t> numbers) {
  rows.numItems = static_cast<int>(numbers.size());
  // The numbers come from the rows: nothing to check, and 0 .. n-1 stay as they are.
  if (!numbers.empty() && !isIdentity(numbers)) toRanks(rows.items, numbers, false);
  return ItemLabels::numbers(std::move(numbers));
}

}  // namespace

ItemLabels compactNumbers(TransactionList& rows) { return compact(rows, distinctNumbers(rows)); }

namespace detail {

std::vector<std::int64_t> notedNumbers(const NumberPresence& presence) {
  std::vector<std::int64_t> numbers;
  for (std::size_t n = 0; n < presence.seen.size(); ++n) {
    if (presence.seen[n] != 0) numbers.push_back(static_cast<std::int64_t>(n));
  }
  return numbers;
}

ItemLabels compactNumbers(TransactionList& rows, const NumberPresence& presence) {
  if (!presence.complete) return formats::compactNumbers(rows);
  return compact(rows, notedNumbers(presence));
}

NumberRanks::NumberRanks(const std::vector<std::int64_t>& numbers, std::size_t items)
    : numbers_(&numbers), identity_(numbers.empty() || isIdentity(numbers)) {
  if (identity_ || !tableFits(numbers.back(), items)) return;
  table_.assign(static_cast<std::size_t>(numbers.back()) + 1, -1);
  for (std::size_t r = 0; r < numbers.size(); ++r) {
    table_[static_cast<std::size_t>(numbers[r])] = static_cast<int>(r);
  }
}

}  // namespace detail

}  // namespace apriori::data::formats
