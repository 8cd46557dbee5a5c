// The rows the benchmark's reader of transaction files
// (data/transaction_reader.h) finds in a stream, each sorted without
// repeats, and how its walk ended: what the matrix loader must hold.
#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <vector>

#include "data/transaction_reader.h"

namespace test_support {

struct ReaderRows {
  std::vector<std::vector<int>> rows;
  apriori::data::transaction_reader::Stop stop;
  // One more than the largest item (0 without items); an item of INT_MAX
  // gives a count beyond an int.
  std::int64_t items() const {
    std::int64_t largest = -1;
    for (const auto& row : rows) {
      if (!row.empty()) largest = std::max<std::int64_t>(largest, row.back());
    }
    return largest + 1;
  }
};

inline ReaderRows readerRows(std::istream& in) {
  struct Collect {
    std::vector<std::vector<int>>* rows;
    bool item(std::int64_t line, std::int64_t number) {
      if (rows->size() <= static_cast<std::size_t>(line)) rows->resize(line + 1);
      (*rows)[static_cast<std::size_t>(line)].push_back(static_cast<int>(number));
      return true;
    }
    void lineEnd(std::int64_t next) {
      if (rows->size() < static_cast<std::size_t>(next)) rows->resize(next);
    }
  };
  ReaderRows read;
  Collect collect{&read.rows};
  read.stop = apriori::data::transaction_reader::readTransactionStream(in, collect);
  if (read.stop.kind == apriori::data::transaction_reader::Stop::Kind::kEnd) {
    read.rows.resize(static_cast<std::size_t>(read.stop.line));
  }
  for (auto& row : read.rows) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
  }
  return read;
}

}  // namespace test_support
