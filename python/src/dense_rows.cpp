#include "dense_rows.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <stdexcept>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace apriori::python {

namespace {

void checkShape(std::int64_t rows, std::int64_t cols) {
  if (rows >= INT_MAX) throw std::length_error("more than 2147483646 transactions");
  if (cols > INT_MAX) throw std::length_error("more than 2147483647 items");
}

}  // namespace

namespace {

// Row after row, each row's bytes `step` apart: no branch on the bytes, every
// column is written and the cursor moves on only past a present one (what
// lands past a row is overwritten by the next, or by the spare slot).
void byRows(const std::uint8_t* data, std::int64_t rows, std::int64_t cols, std::int64_t rowStride,
            std::int64_t step, data::TransactionList& list) {
  std::size_t at = 0;
  for (std::int64_t r = 0; r < rows; ++r) {
    const std::uint8_t* row = data + r * rowStride;
    list.items.resize(at + static_cast<std::size_t>(cols) + 1);
    int* const items = list.items.data();
    for (std::int64_t c = 0; c < cols; ++c) {
      items[at] = static_cast<int>(c);
      at += row[c * step] != 0;
    }
    list.offsets[r + 1] = at;
  }
  list.items.resize(at);
}

// Bit i set where bytes[i] is not 0, for n <= 16 bytes.
unsigned presentMask(const std::uint8_t* bytes, std::int64_t n) {
#ifdef __SSE2__
  if (n == 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))) &
           0xFFFFu;
  }
#endif
  unsigned mask = 0;
  for (std::int64_t i = 0; i < n; ++i) mask |= static_cast<unsigned>(bytes[i] != 0) << i;
  return mask;
}

// A column-major block (each column's bytes contiguous), 16 rows at a time:
// for each column the 16 bytes become a mask of the rows holding it (an
// eighth of the bytes in all, which also counts the items), and the rows
// are then written out one after another from the masks, as above.
void byColumns(const std::uint8_t* data, std::int64_t rows, std::int64_t cols,
               std::int64_t colStride, data::TransactionList& list) {
  constexpr std::int64_t kBlock = 16;
  const std::int64_t blocks = (rows + kBlock - 1) / kBlock;
  std::vector<std::uint16_t> masks(static_cast<std::size_t>(blocks * cols));
  std::size_t total = 0;
  for (std::int64_t b = 0; b < blocks; ++b) {
    const std::int64_t r0 = b * kBlock;
    const std::int64_t n = std::min(kBlock, rows - r0);
    std::uint16_t* blockMasks = masks.data() + b * cols;
    for (std::int64_t c = 0; c < cols; ++c) {
      const unsigned mask = presentMask(data + c * colStride + r0, n);
      blockMasks[c] = static_cast<std::uint16_t>(mask);
      total += static_cast<std::size_t>(std::popcount(mask));
    }
  }
  list.items.resize(total + 1);  // the spare slot
  int* const items = list.items.data();
  std::size_t at = 0;
  for (std::int64_t b = 0; b < blocks; ++b) {
    const std::int64_t r0 = b * kBlock;
    const std::int64_t n = std::min(kBlock, rows - r0);
    const std::uint16_t* blockMasks = masks.data() + b * cols;
    for (std::int64_t i = 0; i < n; ++i) {
      for (std::int64_t c = 0; c < cols; ++c) {
        items[at] = static_cast<int>(c);
        at += (blockMasks[c] >> i) & 1u;
      }
      list.offsets[r0 + i + 1] = at;
    }
  }
  list.items.resize(total);
}

}  // namespace

data::TransactionList fromDenseBytes(const std::uint8_t* data, std::int64_t rows, std::int64_t cols,
                                     std::int64_t rowStride, std::int64_t colStride) {
  checkShape(rows, cols);
  data::TransactionList list;
  list.numItems = static_cast<int>(cols);
  list.offsets.assign(static_cast<std::size_t>(rows) + 1, 0);
  // In the order the bytes lie (a DataFrame's bool block is column-major);
  // columns are visited in ascending order either way, so every row comes
  // out sorted.
  if (colStride > rowStride && rowStride == 1) {
    byColumns(data, rows, cols, colStride, list);
  } else {
    byRows(data, rows, cols, rowStride, colStride, list);
  }
  return list;
}

data::TransactionList fromCsr(const std::int64_t* indptr, std::int64_t rows,
                              const std::int64_t* indices, std::int64_t nnz, std::int64_t cols,
                              std::string& error) {
  checkShape(rows, cols);
  if (rows < 0 || indptr[0] != 0 || indptr[rows] != nnz) {
    error = "indptr must start at 0 and end at the number of indices (" + std::to_string(nnz) + ")";
    return {};
  }
  data::TransactionList list;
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

}  // namespace apriori::python
