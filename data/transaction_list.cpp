#include "data/transaction_list.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <istream>

// Provisional reader, to be replaced by the shared reader of the format.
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

TransactionListLoad readTransactionList(std::istream& in, const std::string& name) {
  std::vector<std::vector<int>> rows;
  std::vector<int> row;
  std::streambuf* buf = in.rdbuf();
  constexpr int kEof = std::char_traits<char>::eof();
  bool lineOpen = false;
  long long number = -1;
  for (;;) {
    const int c = buf->sbumpc();
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
      if (number >= INT_MAX) return {std::nullopt, name + ": item number too large"};
      lineOpen = true;
      continue;
    }
    if (number >= 0) row.push_back(static_cast<int>(number));
    number = -1;
    if (c == kEof) break;
    if (c == '\n' || c == '\r') {
      if (c == '\r' && buf->sgetc() == '\n') buf->sbumpc();
      rows.push_back(row);
      row.clear();
      lineOpen = false;
    } else {
      lineOpen = true;
    }
  }
  if (lineOpen) rows.push_back(row);
  return {TransactionList::fromRows(rows), {}};
}

TransactionListLoad loadTransactionList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, path + ": cannot open the file"};
  return readTransactionList(in, path);
}
