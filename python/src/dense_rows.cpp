#include "dense_rows.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

void checkShape(std::int64_t rows, std::int64_t cols) {
  if (rows >= INT_MAX) throw std::length_error("more than 2147483646 transactions");
  if (cols > INT_MAX) throw std::length_error("more than 2147483647 items");
}

}  // namespace

TransactionList fromDenseBytes(const std::uint8_t* data, std::int64_t rows, std::int64_t cols,
                               std::int64_t rowStride, std::int64_t colStride) {
  checkShape(rows, cols);
  TransactionList list;
  list.numItems = static_cast<int>(cols);
  list.offsets.assign(static_cast<std::size_t>(rows) + 1, 0);
  // Two passes in the order the bytes lie (a DataFrame's bool block is
  // column-major): count each row's items, then place them; columns are
  // visited in ascending order either way, so every row comes out sorted.
  const bool byColumn = colStride > rowStride;
  const auto at = [&](std::int64_t r, std::int64_t c) {
    return data[r * rowStride + c * colStride];
  };
  if (byColumn) {
    for (std::int64_t c = 0; c < cols; ++c)
      for (std::int64_t r = 0; r < rows; ++r) list.offsets[r + 1] += at(r, c) != 0;
  } else {
    for (std::int64_t r = 0; r < rows; ++r)
      for (std::int64_t c = 0; c < cols; ++c) list.offsets[r + 1] += at(r, c) != 0;
  }
  for (std::int64_t r = 0; r < rows; ++r) list.offsets[r + 1] += list.offsets[r];
  list.items.resize(list.offsets.back());
  std::vector<std::size_t> cursor(list.offsets.begin(), list.offsets.end() - 1);
  if (byColumn) {
    for (std::int64_t c = 0; c < cols; ++c)
      for (std::int64_t r = 0; r < rows; ++r)
        if (at(r, c) != 0) list.items[cursor[r]++] = static_cast<int>(c);
  } else {
    for (std::int64_t r = 0; r < rows; ++r)
      for (std::int64_t c = 0; c < cols; ++c)
        if (at(r, c) != 0) list.items[cursor[r]++] = static_cast<int>(c);
  }
  return list;
}

TransactionList fromCsr(const std::int64_t* indptr, std::int64_t rows, const std::int64_t* indices,
                        std::int64_t nnz, std::int64_t cols, std::string& error) {
  checkShape(rows, cols);
  if (rows < 0 || indptr[0] != 0 || indptr[rows] != nnz) {
    error = "indptr must start at 0 and end at the number of indices (" + std::to_string(nnz) + ")";
    return {};
  }
  TransactionList list;
  list.numItems = static_cast<int>(cols);
  list.offsets.reserve(static_cast<std::size_t>(rows) + 1);
  list.items.reserve(static_cast<std::size_t>(nnz));
  for (std::int64_t r = 0; r < rows; ++r) {
    if (indptr[r + 1] < indptr[r]) {
      error = "indptr decreases at row " + std::to_string(r);
      return {};
    }
    const std::size_t start = list.items.size();
    for (std::int64_t j = indptr[r]; j < indptr[r + 1]; ++j) {
      if (indices[j] < 0 || indices[j] >= cols) {
        error = "column index " + std::to_string(indices[j]) + " in row " + std::to_string(r) +
                " is outside [0, " + std::to_string(cols) + ")";
        return {};
      }
      list.items.push_back(static_cast<int>(indices[j]));
    }
    const auto first = list.items.begin() + static_cast<std::ptrdiff_t>(start);
    std::sort(first, list.items.end());
    list.items.erase(std::unique(first, list.items.end()), list.items.end());
    list.offsets.push_back(list.items.size());
  }
  return list;
}
