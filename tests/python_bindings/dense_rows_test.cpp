// The transaction lists built from Python's memory: a dense matrix of bytes
// in either order and with any strides gives the rows of its nonzero bytes,
// ascending; CSR rows are sorted and deduplicated, and bad ones are named.
#include "dense_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace apriori::data;
using namespace apriori::python;

namespace {

struct Shape {
  const char* name;
  std::int64_t rows;
  std::int64_t cols;
  bool columnMajor;
  std::int64_t spread;  // bytes between neighbours along the smaller stride
};

// Row counts on either side of the 16-row blocks, strides of 1 and not.
const Shape kShapes[] = {
    {"column-major, 16 rows", 16, 5, true, 1},
    {"column-major, 37 rows", 37, 70, true, 1},
    {"column-major, 1 row", 1, 9, true, 1},
    {"column-major, strided", 23, 6, true, 3},
    {"row-major", 41, 33, false, 1},
    {"row-major, strided", 19, 7, false, 2},
    {"no columns", 5, 0, true, 1},
    {"no rows", 0, 4, false, 1},
};

TEST(DenseRows, EveryShapeGivesTheRowsOfItsNonzeroBytes) {
  std::mt19937 random(5);
  for (const Shape& s : kShapes) {
    // The inner dimension has its neighbours `step` bytes apart, the outer one `outerStride`. The
    // shape of 23 rows and 6 columns, column-major with spread 3, has 23 as inner, 6 as outer and
    // an outer stride of 23 * 3 + 3 = 72.
    const std::int64_t inner = s.columnMajor ? s.rows : s.cols;
    const std::int64_t outer = s.columnMajor ? s.cols : s.rows;
    const std::int64_t step = s.spread;
    const std::int64_t outerStride = inner * step + 3;  // padding between lines
    // The filler is nonzero, so a conversion that reads padding or the gaps between strided bytes
    // reports items that `want` lacks. The extra 16 bytes keep the buffer from being empty when
    // there are no rows or no columns.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(outer * outerStride + 16), 0xEE);
    std::vector<std::vector<int>> want(static_cast<std::size_t>(s.rows));
    for (std::int64_t r = 0; r < s.rows; ++r) {
      for (std::int64_t c = 0; c < s.cols; ++c) {
        // 0, 1 and other nonzero bytes (a numpy uint8 array of 0/2 counts too)
        const std::uint8_t value =
            random() % 3 == 0 ? static_cast<std::uint8_t>(1 + random() % 3) : 0;
        const std::int64_t at =
            s.columnMajor ? c * outerStride + r * step : r * outerStride + c * step;
        bytes[static_cast<std::size_t>(at)] = value;
        // Columns are visited in ascending order, so `want` needs no sorting, and the comparison
        // below also checks the order of the items.
        if (value != 0) want[static_cast<std::size_t>(r)].push_back(static_cast<int>(c));
      }
    }
    // The same two strides, now named by what they step over: in column-major order the next row
    // is the near neighbour and the next column the far one.
    const std::int64_t rowStride = s.columnMajor ? step : outerStride;
    const std::int64_t colStride = s.columnMajor ? outerStride : step;
    const TransactionList list = fromDenseBytes(bytes.data(), s.rows, s.cols, rowStride, colStride);
    EXPECT_EQ(list.numItems, s.cols) << s.name;
    // Must stop the test on failure, since the loop below reads offsets[r + 1] up to r = rows - 1.
    // A matrix without rows still has one offset.
    ASSERT_EQ(list.offsets.size(), static_cast<std::size_t>(s.rows) + 1) << s.name;
    for (std::int64_t r = 0; r < s.rows; ++r) {
      const std::vector<int> got(
          list.items.begin() + static_cast<std::ptrdiff_t>(list.offsets[r]),
          list.items.begin() + static_cast<std::ptrdiff_t>(list.offsets[r + 1]));
      EXPECT_EQ(got, want[static_cast<std::size_t>(r)]) << s.name << ", row " << r;
    }
    EXPECT_EQ(list.items.size(), list.offsets.back()) << s.name;
  }
}

// Row 0 holds {4, 1, 4} and becomes {1, 4}, row 1 is empty (3 to 3), and row 2 turns {2, 0, 2, 3}
// into {0, 2, 3}. The offsets of the result count the items left after deduplication, hence 0, 2,
// 2, 5 instead of 0, 3, 3, 7.
TEST(DenseRows, CsrRowsAreSortedAndDeduplicated) {
  const std::vector<std::int64_t> indptr = {0, 3, 3, 7};
  const std::vector<std::int64_t> indices = {4, 1, 4, 2, 0, 2, 3};
  std::string error;
  const TransactionList list = fromCsr(indptr.data(), 3, indices.data(), 7, 5, error);
  ASSERT_TRUE(error.empty()) << error;
  EXPECT_EQ(list.offsets, (std::vector<std::size_t>{0, 2, 2, 5}));
  EXPECT_EQ(list.items, (std::vector<int>{1, 4, 0, 2, 3}));
  EXPECT_EQ(list.numItems, 5);
}

TEST(DenseRows, BadCsrRowsAreNamedAndGiveNothing) {
  struct Bad {
    std::vector<std::int64_t> indptr;
    std::vector<std::int64_t> indices;
    std::int64_t cols;
    std::string says;
  };
  // Each case breaks one rule and keeps the others, so that the message can only come from that
  // rule. In the third, indptr starts at 0 and ends at 2 as it should, but falls from 2 to 1 in
  // row 1. In the fourth, 3 is the smallest index too large for 3 columns.
  const Bad cases[] = {
      {{1, 2}, {0, 1}, 3, "indptr must start at 0"},
      {{0, 1}, {0, 1}, 3, "end at the number of indices (2)"},
      {{0, 2, 1, 2}, {0, 1}, 3, "indptr decreases at row 1"},
      {{0, 2}, {0, 3}, 3, "column index 3 in row 0 is outside [0, 3)"},
      {{0, 1}, {-1}, 3, "column index -1 in row 0"},
  };
  for (const Bad& bad : cases) {
    std::string error;
    // indptr has one entry more than there are rows.
    const auto rows = static_cast<std::int64_t>(bad.indptr.size()) - 1;
    const TransactionList list =
        fromCsr(bad.indptr.data(), rows, bad.indices.data(),
                static_cast<std::int64_t>(bad.indices.size()), bad.cols, error);
    EXPECT_NE(error.find(bad.says), std::string::npos) << error;
    // Holds even where good indices come before the bad one, as with the 0 before the 3 in the
    // fourth case.
    EXPECT_TRUE(list.items.empty());
  }
}

}  // namespace
