// The counts the matrix loader is told, on real files: a file fits exactly
// its lines and one more than its largest item, and not one item fewer; a
// number too large for a count is refused with its line.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "data/transaction_reader.h"
#include "tests/support/reader_rows.h"
#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::data;
using namespace apriori::tools;

namespace {

using test_support::TempDir;
using test_support::writeFile;

struct CountCase {
  const char* name;
  std::string content;
  int lines;
  int items;
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) { return out << c.name; }

class FileCounts : public testing::TestWithParam<CountCase> {};

// The reader's walk finds the table's lines and one more than the largest item.
TEST_P(FileCounts, TheReaderFindsTheLinesAndOnePlusTheLargestItem) {
  const CountCase& c = GetParam();
  std::istringstream in(c.content);
  const test_support::ReaderRows read = test_support::readerRows(in);
  EXPECT_EQ(read.stop.kind, transaction_reader::Stop::Kind::kEnd) << read.stop.text;
  EXPECT_EQ(static_cast<int>(read.rows.size()), c.lines);
  EXPECT_EQ(read.items(), c.items);
}

// The counts are the smallest that load: the file fits them, and it does not
// fit one item fewer (when it names any item).
TEST_P(FileCounts, TheLoaderAcceptsTheCountsAndNotOneItemFewer) {
  const CountCase& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, c.content);

  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream messages;
  ASSERT_TRUE(loadTransactions(matrix, dims, file, std::to_string(c.lines), std::to_string(c.items),
                               messages))
      << messages.str();
  DenseMatrix::adopt(matrix, dims);  // frees it at once
  matrix = nullptr;
  if (c.items > 0) {
    EXPECT_FALSE(loadTransactions(matrix, dims, file, std::to_string(c.lines),
                                  std::to_string(c.items - 1), messages));
    EXPECT_EQ(matrix, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileCounts,
    testing::Values(CountCase{"Empty", "", 0, 0}, CountCase{"OneLineFeed", "\n", 1, 0},
                    CountCase{"TwoLinesEnded", "1 3 5\n2 3\n", 2, 6},
                    CountCase{"LastLineUnended", "1 3 5\n2 3", 2, 6},
                    CountCase{"CarriageReturnLineFeed", "1 3 5\r\n2 3\r\n", 2, 6},
                    CountCase{"LoneCarriageReturnEndsALine", "1\r2\r3", 3, 4},
                    CountCase{"LoneCarriageReturnAtTheEnd", "1\r2\r", 2, 3},
                    CountCase{"MixedLineEnds", "1\r\n2\n3\r4\r\r\n", 5, 5},
                    CountCase{"LeadingEmptyLines", "\n\n7\n", 3, 8},
                    CountCase{"TrailingEmptyLinesAreTransactions", "1\n\n\n", 3, 2},
                    CountCase{"LeadingZeros", "007 7\n", 1, 8},
                    CountCase{"MinusIsASeparator", "-3\n", 1, 4},
                    CountCase{"AnyNonDigitSeparates", "0,2;4\tx9\n", 1, 10},
                    CountCase{"ItemZeroOnly", "0\n0\n", 2, 1},
                    CountCase{"LinesWithoutDigits", "abc\n  \n", 2, 0},
                    CountCase{"HighBytesSeparate",
                              "5\xff\x80"
                              "12\n",
                              1, 13}),
    [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

struct CountFailure {
  const char* name;
  std::string content;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const CountFailure& c) { return out << c.name; }

class CountFailures : public testing::TestWithParam<CountFailure> {};

TEST_P(CountFailures, NamesTheLineAndTheNumber) {
  const CountFailure& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, c.content);

  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream messages;
  EXPECT_FALSE(loadTransactions(matrix, dims, file, "5", "10", messages));
  EXPECT_EQ(matrix, nullptr);
  const std::string error = messages.str();
  EXPECT_NE(error.find(file + c.message), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), error.size() - 1) << "one line: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Files, CountFailures,
    testing::Values(
        // The largest number the reader reads is an item beyond the matrix.
        CountFailure{"ItemIntMax", "1\n2147483647\n",
                     ":2: item 2147483647 is not below the stated number of items 10"},
        CountFailure{"ItemBeyond32Bits", "5 4294967296", ":1: item 4294967296 is too large"},
        CountFailure{"VeryLongRunIsShortened", "\n\n" + std::string(100, '9'),
                     ":3: item " + std::string(24, '9') + "... is too large"}),
    [](const testing::TestParamInfo<CountFailure>& info) { return std::string(info.param.name); });

// The largest item whose count (one more) still fits a signed 32-bit integer
// is read as that item, and the matrix is told it lies beyond its items.
TEST(LoaderFiles, LargestCountableItem) {
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, "3\n2147483646\n");
  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream messages;
  EXPECT_FALSE(loadTransactions(matrix, dims, file, "2", "4", messages));
  EXPECT_EQ(messages.str(),
            file + ":2: item 2147483646 is not below the stated number of items 4\n");
  std::istringstream in("3\n2147483646\n");
  const test_support::ReaderRows read = test_support::readerRows(in);
  EXPECT_EQ(read.items(), INT_MAX);
  // The largest number the reader reads leaves a count beyond an int.
  std::istringstream widest("2147483647\n");
  EXPECT_EQ(test_support::readerRows(widest).items(), std::int64_t{INT_MAX} + 1);
}

// A file that cannot be opened, a folder among them, is no error of the
// loader's own: the benchmark asks for the name again.
TEST(LoaderFiles, MissingFileIsReported) {
  TempDir dir;
  const std::string file = (dir / "missing.txt").string();
  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream messages;
  EXPECT_FALSE(loadTransactions(matrix, dims, file, "1", "1", messages));
  EXPECT_EQ(matrix, nullptr);
  EXPECT_EQ(messages.str(), "");
}

TEST(LoaderFiles, FolderIsReported) {
  TempDir dir;
  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream messages;
  EXPECT_FALSE(loadTransactions(matrix, dims, dir.path().string(), "1", "1", messages));
  EXPECT_EQ(matrix, nullptr);
  EXPECT_EQ(messages.str(), "");
}

// A generated market-basket file: one line per transaction, and no item at
// or beyond the generator's item count.
TEST(LoaderFiles, GeneratedBasketsHaveOneLinePerTransaction) {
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

  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream messages;
  ASSERT_TRUE(loadTransactions(matrix, dims, file, "700", "120", messages)) << messages.str();
  const DenseMatrix loaded = DenseMatrix::adopt(matrix, dims);
  int largest = -1;
  for (int t = 0; t < 700; ++t) {
    for (int i = 0; i < 120; ++i) {
      if (loaded.rows()[t][i] != 0) largest = std::max(largest, i);
    }
  }
  EXPECT_GT(largest, 60);  // a few hundred baskets touch most items
  // Every basket holds an item, so one line fewer does not fit.
  matrix = nullptr;
  EXPECT_FALSE(loadTransactions(matrix, dims, file, "699", "120", messages));
}

}  // namespace
