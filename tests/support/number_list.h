// A file of item numbers as the TransactionList the designs start from, each
// item called by its own number (apriori-mine renumbers them densely; tests
// and benchmarks that name items by number want them as written), read by
// the numbers format's reader (data/formats/numbers_format.h).
#pragma once

#include <algorithm>
#include <climits>
#include <fstream>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "data/formats/numbers_format.h"
#include "data/transaction_list.h"

namespace test_support {

struct NumberListLoad {
  std::optional<apriori::data::TransactionList> list;  // numItems: one more than the largest item
  std::string error;
};

inline NumberListLoad numberList(apriori::data::formats::NumberRows rows, const std::string& name) {
  if (!rows.error.empty()) return {std::nullopt, std::move(rows.error)};
  const auto largest = std::max_element(rows.list.items.begin(), rows.list.items.end());
  if (largest != rows.list.items.end() && *largest == INT_MAX) {
    return {std::nullopt,
            name + ": item " + std::to_string(INT_MAX) + " leaves no room for a count"};
  }
  rows.list.numItems = largest == rows.list.items.end() ? 0 : *largest + 1;
  return {std::move(rows.list), {}};
}

inline NumberListLoad readNumberList(std::istream& in, const std::string& name) {
  return numberList(apriori::data::formats::readNumberRows(in, name), name);
}

inline NumberListLoad parseNumberList(std::string_view bytes, const std::string& name) {
  return numberList(apriori::data::formats::parseNumberRows(bytes, name), name);
}

inline NumberListLoad loadNumberList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot open the file"};
  return readNumberList(in, path);
}

}  // namespace test_support
