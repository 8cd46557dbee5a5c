// The one reader of the format, seen through its three users: the matrix
// loader, the scan of a file's dimensions and the sorted transaction list.
// They must read every file alike: the same lines, the same items.
#include "data/transaction_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/dense_matrix.h"
#include "data/transaction_list.h"
#include "data/transaction_matrix.h"
#include "data/transaction_scan.h"
#include "tests/support/chunked_streambuf.h"
#include "tests/support/test_support.h"

namespace {

using test_support::TempDir;
using test_support::writeFile;
using Rows = std::vector<std::vector<int>>;

Rows rowsOfList(const TransactionList& list) {
  Rows rows;
  for (int t = 0; t < list.numTransactions(); ++t) {
    const std::span<const int> row = list.transaction(t);
    rows.emplace_back(row.begin(), row.end());
  }
  return rows;
}

Rows rowsOfMatrix(const DenseMatrix& matrix) {
  Rows rows(static_cast<std::size_t>(matrix.dims().numTransactions));
  for (int t = 0; t < matrix.dims().numTransactions; ++t) {
    for (int i = 0; i < matrix.dims().numItems; ++i) {
      if (matrix.rows()[t][i] != 0) rows[static_cast<std::size_t>(t)].push_back(i);
    }
  }
  return rows;
}

// Reads `bytes` three ways, each over a stream that serves them `chunk` at a
// time (-1: all at once), and checks that the three agree; returns the rows.
Rows readAllThreeWays(const std::string& bytes, int chunk) {
  auto stream = [&](auto&& use) {
    if (chunk < 0) {
      std::istringstream in(bytes);
      return use(static_cast<std::istream&>(in));
    }
    test_support::ChunkedBuf buffer(bytes, static_cast<std::size_t>(chunk));
    std::istream in(&buffer);
    return use(in);
  };
  const TransactionListLoad list =
      stream([](std::istream& in) { return readTransactionList(in, "t"); });
  const TransactionScan scan = stream([](std::istream& in) { return scanTransactions(in, "t"); });
  EXPECT_TRUE(list.list.has_value()) << list.error;
  EXPECT_TRUE(scan.dims.has_value()) << scan.error;
  if (!list.list || !scan.dims) return {};
  EXPECT_EQ(scan.dims->numTransactions, list.list->numTransactions());
  EXPECT_EQ(scan.dims->numItems, list.list->numItems);

  DenseMatrix matrix = DenseMatrix::zeros(scan.dims->numTransactions, scan.dims->numItems);
  const std::optional<ParseError> error =
      stream([&](std::istream& in) { return parseTransactions(matrix.rows(), matrix.dims(), in); });
  EXPECT_FALSE(error.has_value()) << describeParseError("t", *error, matrix.dims());
  const Rows rows = rowsOfList(*list.list);
  EXPECT_EQ(rowsOfMatrix(matrix), rows);
  return rows;
}

struct LineCase {
  const char* name;
  std::string bytes;
  Rows rows;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase kLineCases[] = {
    {"empty", "", {}},
    {"lf", "1 3 5\n2 3\n", {{1, 3, 5}, {2, 3}}},
    {"no_final_line_end", "1 3 5\n2 3", {{1, 3, 5}, {2, 3}}},
    {"crlf", "1 3 5\r\n2 3\r\n", {{1, 3, 5}, {2, 3}}},
    {"crlf_no_final_line_end", "1\r\n2", {{1}, {2}}},
    {"cr_alone", "1 3 5\r2 3\r", {{1, 3, 5}, {2, 3}}},
    {"cr_alone_no_final_line_end", "1\r2\r3", {{1}, {2}, {3}}},
    {"cr_cr_is_an_empty_line", "1\r\r2", {{1}, {}, {2}}},
    {"lf_cr_is_two_line_ends", "1\n\r2", {{1}, {}, {2}}},
    {"cr_lf_lf_is_two_line_ends", "1\r\n\n2", {{1}, {}, {2}}},
    {"mixed", "1\r\n2\n3\r4\r\r\n5", {{1}, {2}, {3}, {4}, {}, {5}}},
    {"only_line_ends", "\r\n\r\n\n\r", {{}, {}, {}, {}}},
    {"cr_ends_a_digit_run", "12\r34\n", {{12}, {34}}},
    {"digits_around_other_bytes",
     "0,2;4\tx9\xff"
     "7\n",
     {{0, 2, 4, 7, 9}}},
    {"repeats_and_disorder", "5 1 5 3 1\n", {{1, 3, 5}}},
    {"leading_zeros", "007 7\n000", {{7}, {0}}},
    {"trailing_text_line", "1\nabc", {{1}, {}}},
    {"largest_countable_item", "2147483646\n", {{2147483646}}},
};

class LineEnds : public testing::TestWithParam<LineCase> {};

// Every user reads the same rows, however the stream serves the bytes.
TEST_P(LineEnds, AllThreeReadTheSameRows) {
  const LineCase& c = GetParam();
  const bool huge = c.rows.size() == 1 && !c.rows[0].empty() && c.rows[0][0] > 1000000;
  for (int chunk : {-1, 0, 1, 2, 3, 7}) {
    SCOPED_TRACE(testing::Message() << "chunk " << chunk);
    if (huge) {
      // A matrix that wide is not for a unit test: the list and the scan alone.
      std::istringstream in(c.bytes);
      const TransactionListLoad list = readTransactionList(in, "t");
      ASSERT_TRUE(list.list.has_value()) << list.error;
      EXPECT_EQ(rowsOfList(*list.list), c.rows);
      EXPECT_EQ(list.list->numItems, INT_MAX);
      std::istringstream again(c.bytes);
      const TransactionScan scan = scanTransactions(again, "t");
      ASSERT_TRUE(scan.dims.has_value()) << scan.error;
      EXPECT_EQ(scan.dims->numItems, INT_MAX);
      return;
    }
    EXPECT_EQ(readAllThreeWays(c.bytes, chunk), c.rows);
  }
}

// The same through files on disk and the functions that open them.
TEST_P(LineEnds, FilesOnDiskGiveTheSameRows) {
  const LineCase& c = GetParam();
  if (c.rows.size() == 1 && !c.rows[0].empty() && c.rows[0][0] > 1000000) GTEST_SKIP();
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, c.bytes);
  const TransactionListLoad list = loadTransactionList(file);
  ASSERT_TRUE(list.list.has_value()) << list.error;
  EXPECT_EQ(rowsOfList(*list.list), c.rows);
  const TransactionScan scan = scanTransactionFile(file);
  ASSERT_TRUE(scan.dims.has_value()) << scan.error;
  TransactionMatrix raw = nullptr;
  MatrixDims dims;
  std::ostringstream diagnostics;
  ASSERT_TRUE(loadTransactions(raw, dims, file, std::to_string(scan.dims->numTransactions),
                               std::to_string(scan.dims->numItems), diagnostics))
      << diagnostics.str();
  const DenseMatrix matrix = DenseMatrix::adopt(raw, dims);
  EXPECT_EQ(rowsOfMatrix(matrix), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Files, LineEnds, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

// Random files over the bytes that matter (digits, separators, both line
// ends, a high byte): the three users agree on every one.
TEST(ReaderAgreement, RandomFilesReadAlikeByAllThree) {
  const std::string alphabet = "0123456789  \n\n\r\r,a\xff";
  std::mt19937 random(20261215);
  for (int round = 0; round < 400; ++round) {
    std::uniform_int_distribution<int> length(0, 60);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string bytes;
    for (int n = length(random); n > 0; --n) bytes.push_back(alphabet[pick(random)]);
    // Long digit runs would name items too wide for a small matrix.
    std::string tamed;
    int run = 0;
    for (char c : bytes) {
      run = (c >= '0' && c <= '9') ? run + 1 : 0;
      if (run <= 3) tamed.push_back(c);
    }
    for (int chunk : {-1, 1, 4}) {
      SCOPED_TRACE(testing::Message() << "round " << round << " chunk " << chunk);
      readAllThreeWays(tamed, chunk);
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
