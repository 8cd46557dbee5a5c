// The scan that counts a transaction file's lines and items, on real files.
// Its counts must be exactly those that make loadTransactions fit the file.
#include "data/transaction_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

namespace {

using test_support::TempDir;
using test_support::writeFile;

// One row of the table shared by the two ScanCounts tests. A last line counts in lines even when
// no line end closes it, and items is one plus the largest item, or 0 when the content holds no
// digits: "1 3 5\n2 3" gives 2 and 6.
struct ScanCase {
  const char* name;
  std::string content;
  int lines;
  int items;
};

// GoogleTest prints a failing parameter through this operator, so a report shows the case name
// instead of raw control and high bytes.
std::ostream& operator<<(std::ostream& out, const ScanCase& c) { return out << c.name; }

class ScanCounts : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanCounts, CountsLinesAndOnePlusTheLargestItem) {
  const ScanCase& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, c.content);

  const TransactionScan scan = scanTransactionFile(file);
  ASSERT_TRUE(scan.dims.has_value()) << scan.error;
  EXPECT_EQ(scan.dims->numTransactions, c.lines);
  EXPECT_EQ(scan.dims->numItems, c.items);
  // A successful scan carries no message, so a caller may tell the outcome from either member.
  EXPECT_TRUE(scan.error.empty());
}

// The counts are the smallest that load: the file fits them, and it does not
// fit one item fewer (when it names any item).
TEST_P(ScanCounts, TheLoaderAcceptsTheCountsAndNotOneItemFewer) {
  const ScanCase& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, c.content);
  const TransactionScan scan = scanTransactionFile(file);
  ASSERT_TRUE(scan.dims.has_value()) << scan.error;

  // Receives the matrix from loadTransactions as a raw pointer that this test must release, which
  // it does by handing it to DenseMatrix::adopt.
  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream messages;
  ASSERT_TRUE(loadTransactions(matrix, dims, file, std::to_string(scan.dims->numTransactions),
                               std::to_string(scan.dims->numItems), messages))
      << messages.str();
  DenseMatrix::adopt(matrix, dims);  // frees it at once
  // The pointer still holds the address just freed. Clearing it lets the null check below show
  // that the refused load left no matrix behind.
  matrix = nullptr;
  // Without items, one fewer would be -1, which is no count to try. ItemZeroOnly is the smallest
  // case that enters: it has 1 item, so the second load is given 0 and must refuse item 0.
  if (scan.dims->numItems > 0) {
    EXPECT_FALSE(loadTransactions(matrix, dims, file, std::to_string(scan.dims->numTransactions),
                                  std::to_string(scan.dims->numItems - 1), messages));
    EXPECT_EQ(matrix, nullptr);
  }
}

// MixedLineEnds traced: 1 ends with CR LF, 2 with LF, 3 with CR, 4 with CR, and the last CR LF
// closes an empty line, so 5 lines and items up to 4, a count of 5. The HighBytesSeparate literal
// is in two pieces because a hex escape takes every hex digit after it and would swallow the 12.
INSTANTIATE_TEST_SUITE_P(
    Files, ScanCounts,
    testing::Values(ScanCase{"Empty", "", 0, 0}, ScanCase{"OneLineFeed", "\n", 1, 0},
                    ScanCase{"TwoLinesEnded", "1 3 5\n2 3\n", 2, 6},
                    ScanCase{"LastLineUnended", "1 3 5\n2 3", 2, 6},
                    ScanCase{"CarriageReturnLineFeed", "1 3 5\r\n2 3\r\n", 2, 6},
                    ScanCase{"LoneCarriageReturnEndsALine", "1\r2\r3", 3, 4},
                    ScanCase{"LoneCarriageReturnAtTheEnd", "1\r2\r", 2, 3},
                    ScanCase{"MixedLineEnds", "1\r\n2\n3\r4\r\r\n", 5, 5},
                    ScanCase{"LeadingEmptyLines", "\n\n7\n", 3, 8},
                    ScanCase{"TrailingEmptyLinesAreTransactions", "1\n\n\n", 3, 2},
                    ScanCase{"LeadingZeros", "007 7\n", 1, 8},
                    ScanCase{"MinusIsASeparator", "-3\n", 1, 4},
                    ScanCase{"AnyNonDigitSeparates", "0,2;4\tx9\n", 1, 10},
                    ScanCase{"ItemZeroOnly", "0\n0\n", 2, 1},
                    ScanCase{"LinesWithoutDigits", "abc\n  \n", 2, 0},
                    ScanCase{"HighBytesSeparate",
                             "5\xff\x80"
                             "12\n",
                             1, 13}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// A file that must be refused; message is the text expected right after the file's path, from the
// colon before the line number onwards.
struct ScanFailure {
  const char* name;
  std::string content;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const ScanFailure& c) { return out << c.name; }

class ScanFailures : public testing::TestWithParam<ScanFailure> {};

TEST_P(ScanFailures, NamesTheLineAndTheNumber) {
  const ScanFailure& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, c.content);

  const TransactionScan scan = scanTransactionFile(file);
  EXPECT_FALSE(scan.dims.has_value());
  // A substring search, so the error may say more before or after the expected part.
  EXPECT_NE(scan.error.find(file + c.message), std::string::npos) << scan.error;
  EXPECT_EQ(scan.error.find('\n'), std::string::npos) << "one line: " << scan.error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanFailures,
    testing::Values(
        // One more than the largest item would not fit a signed 32-bit count.
        ScanFailure{"ItemIntMax", "1\n2147483647\n", ":2: item 2147483647 is too large"},
        ScanFailure{"ItemBeyond32Bits", "5 4294967296", ":1: item 4294967296 is too large"},
        ScanFailure{"VeryLongRunIsShortened", "\n\n" + std::string(100, '9'),
                    ":3: item " + std::string(24, '9') + "... is too large"}),
    [](const testing::TestParamInfo<ScanFailure>& info) { return std::string(info.param.name); });

// The largest item whose count (one more) still fits a signed 32-bit integer.
TEST(ScanFile, LargestCountableItem) {
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, "3\n2147483646\n");
  const TransactionScan scan = scanTransactionFile(file);
  ASSERT_TRUE(scan.dims.has_value()) << scan.error;
  EXPECT_EQ(scan.dims->numTransactions, 2);
  EXPECT_EQ(scan.dims->numItems, INT_MAX);
}

TEST(ScanFile, MissingFileIsReported) {
  TempDir dir;
  const std::string file = (dir / "missing.txt").string();
  const TransactionScan scan = scanTransactionFile(file);
  EXPECT_FALSE(scan.dims.has_value());
  // The tail is the system's own text for a missing path, compared in full.
  EXPECT_EQ(scan.error, file + ": cannot read: No such file or directory");
}

TEST(ScanFile, FolderIsReported) {
  TempDir dir;
  // Linux lets a folder be opened for reading and fails only when it is read, so a successful open
  // does not prove that the path is a file.
  const TransactionScan scan = scanTransactionFile(dir.path().string());
  EXPECT_FALSE(scan.dims.has_value());
  EXPECT_NE(scan.error.find("it is a folder"), std::string::npos) << scan.error;
}

// A generated market-basket file: one line per transaction, and no item at
// or beyond the generator's item count.
TEST(ScanFile, GeneratedBasketsHaveOneLinePerTransaction) {
  TempDir dir;
  BasketConfig config;
  config.numTransactions = 700;
  config.numItems = 120;
  config.numPatterns = 40;
  config.seed = 7;
  std::ostringstream text;
  generateBaskets(config, text);
  const std::string file = (dir / "baskets.txt").string();
  writeFile(file, text.str());

  const TransactionScan scan = scanTransactionFile(file);
  ASSERT_TRUE(scan.dims.has_value()) << scan.error;
  EXPECT_EQ(scan.dims->numTransactions, 700);
  // The count follows the largest item seen, not the number of distinct ones: it reaches 120 only
  // if some basket holds item 119, hence a bound and not an equality.
  EXPECT_LE(scan.dims->numItems, 120);
  EXPECT_GT(scan.dims->numItems, 60);  // a few hundred baskets touch most items
}

}  // namespace
