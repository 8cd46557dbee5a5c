/*
 * Loads transaction files into a matrix of 0/1 cells and checks the cells, dimensions and
 * diagnostics that come back. One table of acceptable inputs drives both the whole loader, given a
 * file and two count texts, and the bare parse over a stream; a second table holds inputs the
 * loader must refuse. A raw matrix from loadTransactions or allocateMatrix belongs to the caller
 * and ends in releaseMatrix or DenseMatrix::adopt, so rowsOf has to read it before a release.
 * Failure tests preset the dims, because a failed load must leave them alone. The last tests take
 * allocation, release and count conversion separately.
 */
#include "data/transaction_matrix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/dense_matrix.h"
#include "tests/support/chunked_streambuf.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using test_support::TempDir;
using test_support::writeFile;
using Rows = std::vector<std::vector<int>>;

// The items present in each row, read back cell by cell; every cell must be 0 or 1.
Rows rowsOf(TransactionMatrix matrix, const MatrixDims& dims) {
  // Sized up front, so a transaction without items shows as an empty vector instead of being left
  // out. Columns are scanned upwards, which makes each row ascending and free of duplicates
  // whatever the file's order: "4 4 2 4 2" reads back as {2, 4}.
  Rows rows(static_cast<std::size_t>(dims.numTransactions));
  for (int t = 0; t < dims.numTransactions; ++t) {
    for (int i = 0; i < dims.numItems; ++i) {
      const unsigned char cell = matrix[t][i];
      // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void. The
      // cell is widened to int so that a bad value prints as a number and not as a character.
      EXPECT_TRUE(cell == 0 || cell == 1) << "cell [" << t << "][" << i << "] = " << int{cell};
      if (cell != 0) rows[static_cast<std::size_t>(t)].push_back(i);
    }
  }
  return rows;
}

// Sizes for ChunkedBuf, kept small so that a buffer can end inside a digit run or between a
// carriage return and its line feed.
constexpr int kChunks[] = {0, 1, 2, 3, 7};

// Counts line feeds, not lines: text after the last line feed adds nothing, so a caller that wants
// exactly one complete line must also check the final character.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One input that must load. The two count fields are the raw texts given to the loader, while dims
// holds what they must convert to: "2xyz" and "12abc" become {2, 12}. The parse tests convert no
// text and take dims directly. rows needs one entry per stated transaction, with {} for those the
// file leaves empty or does not reach.
struct ParseCase {
  const char* name;
  std::string bytes;
  std::string numTransactions;
  std::string numItems;
  MatrixDims dims;
  Rows rows;
};

// Test names show the case name rather than the bytes of the case.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// A run of 5001 digits whose value is still 5. It must load as item 5, so a number may be refused
// as too large for its value but not for its length.
std::string longZeros() { return std::string(5000, '0') + "5\n"; }

// Every case is a file within its stated counts: the load succeeds, prints
// nothing and yields exactly these rows.
const ParseCase kParseCases[] = {
    {"lf", "1 3 5\n2 3\n", "3", "6", {3, 6}, {{1, 3, 5}, {2, 3}, {}}},
    {"no_final_lf", "1 3 5\n2 3", "3", "6", {3, 6}, {{1, 3, 5}, {2, 3}, {}}},
    {"crlf", "1 3 5\r\n2 3\r\n", "3", "6", {3, 6}, {{1, 3, 5}, {2, 3}, {}}},
    {"lone_cr_ends_a_line", "1\r2\r\n3", "3", "4", {3, 4}, {{1}, {2}, {3}}},
    {"comma_semicolon", "0,2;4", "1", "5", {1, 5}, {{0, 2, 4}}},
    {"every_separator",
     "1\t2 3,4;5a6Z7-8+9.10/11:12\x80"
     "13\xff"
     "14\x7f"
     "15\x01"
     "16\"17\v18\f19",
     "1",
     "20",
     {1, 20},
     {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}},
    {"utf8_between_numbers",
     "3\xc3\xa9\xe2\x82\xac"
     "4\n",
     "1",
     "5",
     {1, 5},
     {{3, 4}}},
    {"minus_is_a_separator", "-3\n--1", "2", "4", {2, 4}, {{3}, {1}}},
    {"leading_zeros", "007 7\n000\n", "2", "8", {2, 8}, {{7}, {0}}},
    {"many_leading_zeros", longZeros(), "1", "6", {1, 6}, {{5}}},
    {"duplicates_in_a_line", "4 4 2 4 2\n", "1", "5", {1, 5}, {{2, 4}}},
    {"empty_lines_first", "\n\n7\n", "3", "8", {3, 8}, {{}, {}, {7}}},
    {"empty_lines_between", "1\n\n\n2\n", "5", "3", {5, 3}, {{1}, {}, {}, {2}, {}}},
    {"empty_file", "", "2", "3", {2, 3}, {{}, {}}},
    {"only_line_feeds", "\n\n\n", "3", "2", {3, 2}, {{}, {}, {}}},
    {"final_lf_starts_no_transaction", "1\n0\n", "2", "2", {2, 2}, {{1}, {0}}},
    {"lines_beyond_without_digits", "1\n\n\n  ,\n", "1", "2", {1, 2}, {{1}}},
    {"largest_item_of_the_count", "0 9\n", "1", "10", {1, 10}, {{0, 9}}},
    {"order_does_not_matter", "5 1 3\n", "1", "6", {1, 6}, {{1, 3, 5}}},
    {"zero_transactions_no_digits", "a b\nc\n", "0", "4", {0, 4}, {}},
    {"zero_items_no_digits", "x\n", "2", "0", {2, 0}, {{}, {}}},
    {"counts_with_trailing_text", "11\n", "2xyz", "12abc", {2, 12}, {{11}, {}}},
    {"counts_with_leading_blanks", "1 2\n", "  \t3", " 4", {3, 4}, {{1, 2}, {}, {}}},
    {"counts_with_plus_sign", "1\n", "+1", "+2", {1, 2}, {{1}}},
    {"counts_with_leading_zeros", "1\n", "001", "02", {1, 2}, {{1}}},
};

class ParseCaseTest : public testing::TestWithParam<ParseCase> {};

// The full path through the loader: open the file, convert both count texts, allocate, parse, and
// hand the matrix to the caller.
TEST_P(ParseCaseTest, LoadsTheCellsTheFileNames) {
  const ParseCase& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "transactions.txt").string();
  writeFile(file, c.bytes);

  TransactionMatrix matrix = nullptr;
  // No case expects 77 or 88, so dims that the loader forgot to set would fail the comparisons
  // below.
  MatrixDims dims{77, 88};
  std::ostringstream diagnostics;
  // Fatal on failure, because rowsOf would otherwise index a null matrix.
  ASSERT_TRUE(loadTransactions(matrix, dims, file, c.numTransactions, c.numItems, diagnostics));
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(dims.numTransactions, c.dims.numTransactions);
  EXPECT_EQ(dims.numItems, c.dims.numItems);
  EXPECT_EQ(rowsOf(matrix, dims), c.rows);
  EXPECT_EQ(diagnostics.str(), "");
  // The load passed ownership to this test. The release comes after the last read of the cells and
  // sets the caller's pointer to null.
  releaseMatrix(matrix, dims);
  EXPECT_EQ(matrix, nullptr);
}

// The parse alone, on a stream over the same bytes, gives the same rows.
TEST_P(ParseCaseTest, ParsingAStreamGivesTheSameRows) {
  const ParseCase& c = GetParam();
  // The parse fills a matrix that already exists and does not size it, so the dimensions come from
  // the case. Starting from zeros makes a cell the file does not name read as absent.
  const DenseMatrix matrix = DenseMatrix::zeros(c.dims.numTransactions, c.dims.numItems);
  std::istringstream in(c.bytes);
  // An empty optional means that the whole stream fitted the matrix.
  EXPECT_FALSE(parseTransactions(matrix.rows(), matrix.dims(), in).has_value());
  EXPECT_EQ(rowsOf(matrix.rows(), matrix.dims()), c.rows);
}

// Where a buffer happens to end must not change the result. In the crlf case a refill can fall
// between "\r" and "\n"; if the parse then counted two line ends, "2 3" would land in row 2
// instead of row 1. A digit run cut by a refill must likewise stay one number.
TEST_P(ParseCaseTest, ParsingAStreamThatRefillsOftenGivesTheSameRows) {
  const ParseCase& c = GetParam();
  for (int chunk : kChunks) {
    SCOPED_TRACE(chunk);
    const DenseMatrix matrix = DenseMatrix::zeros(c.dims.numTransactions, c.dims.numItems);
    // Built anew for each chunk size, since a parse uses the stream up. The stream only points at
    // the buffer, so the buffer is declared first and outlives it.
    test_support::ChunkedBuf buffer(c.bytes, static_cast<std::size_t>(chunk));
    std::istream in(&buffer);
    EXPECT_FALSE(parseTransactions(matrix.rows(), matrix.dims(), in).has_value());
    EXPECT_EQ(rowsOf(matrix.rows(), matrix.dims()), c.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ParseCaseTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                           // googletest accepts only letters, digits and underscores here and
                           // needs each name to be unique within the suite, so new cases must keep
                           // to that.
                           return std::string(info.param.name);
                         });

// One input the loader must refuse, with the counts again given as raw texts.
struct FaultCase {
  const char* name;
  std::string bytes;
  std::string numTransactions;
  std::string numItems;
  // Pieces the one diagnostic line must contain besides the file name.
  std::vector<std::string> mentions;
};

const FaultCase kFaultCases[] = {
    // A digit run on a line at or beyond the stated number of transactions.
    {"line_beyond_transactions", "1\n2\n3\n", "2", "5", {":3:", "3", "transactions is 2"}},
    {"line_beyond_after_empty_lines", "\n\n\n4", "3", "5", {":4:", "item 4", "transactions is 3"}},
    {"digits_with_zero_transactions", "0", "0", "5", {":1:", "item 0", "transactions is 0"}},
    {"zero_on_the_extra_line", "1\n2\n007", "2", "5", {":3:", "item 7", "transactions is 2"}},
    // An item at or above the stated number of items.
    {"item_equal_to_items", "1 2\n3 10\n", "5", "10", {":2:", "item 10", "items 10"}},
    {"item_far_above_items", "\n\n99999", "5", "10", {":3:", "item 99999", "items 10"}},
    {"any_item_with_zero_items", "\n0\n", "2", "0", {":2:", "item 0", "items 0"}},
    {"largest_int_item", "2147483647", "1", "10", {":1:", "item 2147483647", "items 10"}},
    // A digit run beyond the signed 32-bit range.
    {"int_max_plus_one", "1\n2147483648\n", "2", "5", {":2:", "2147483648", "2147483647"}},
    {"twenty_digits",
     "\n\n\n 18446744073709551616 ",
     "4",
     "5",
     {":4:", "18446744073", "2147483647"}},
    {"ten_thousand_digits",
     "0\n" + std::string(10000, '9') + "\n",
     "2",
     "5",
     {":2:", "999999999999", "2147483647"}},
    {"too_large_beyond_transactions", "1\n3000000000", "1", "5", {":2:", "3000000000"}},
    // Count texts that do not convert to a count from 0 up.
    {"transactions_not_a_number", "1\n", "abc", "5", {"transactions", "\"abc\""}},
    {"transactions_empty", "1\n", "", "5", {"transactions", "\"\""}},
    {"transactions_negative", "1\n", "-5", "5", {"transactions", "\"-5\""}},
    {"transactions_too_large", "1\n", "99999999999", "5", {"transactions", "\"99999999999\""}},
    {"items_not_a_number", "1\n", "2", "abc", {"items", "\"abc\""}},
    {"items_empty", "1\n", "2", "", {"items", "\"\""}},
    {"items_negative", "1\n", "2", "-5", {"items", "\"-5\""}},
    {"items_too_large", "1\n", "2", "99999999999", {"items", "\"99999999999\""}},
    {"items_blank_only", "1\n", "2", "   ", {"items", "\"   \""}},
    // A matrix that no memory can hold.
    {"matrix_too_large",
     "1\n",
     "2000000000",
     "2000000000",
     {"2000000000 transactions", "2000000000 items", "bytes"}},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultCaseTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultCaseTest, FailsWithOneLineAndLeavesTheCallerAsItWas) {
  const FaultCase& c = GetParam();
  TempDir dir;
  const std::string file = (dir / "faulty.txt").string();
  writeFile(file, c.bytes);

  TransactionMatrix matrix = nullptr;
  // No case states 7 or 9 as a count, so a loader that wrote dims before it was sure of success
  // would be caught.
  MatrixDims dims{7, 9};
  std::ostringstream diagnostics;
  EXPECT_FALSE(loadTransactions(matrix, dims, file, c.numTransactions, c.numItems, diagnostics));
  EXPECT_EQ(matrix, nullptr);
  EXPECT_EQ(dims.numTransactions, 7);
  EXPECT_EQ(dims.numItems, 9);

  const std::string message = diagnostics.str();
  // One line feed in total, and the next check places it at the very end: together they mean a
  // single, finished line.
  EXPECT_EQ(lineCount(message), 1u) << message;
  EXPECT_EQ(message.back(), '\n');
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // message begins with the file name.
  EXPECT_EQ(message.rfind(file, 0), 0u) << message;
  // The case with 10000 nines would break this limit if the digits were echoed in full.
  EXPECT_LT(message.size(), 300u) << "a long digit run must be shortened";
  for (const std::string& piece : c.mentions) {
    EXPECT_NE(message.find(piece), std::string::npos) << "no \"" << piece << "\" in " << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FaultCaseTest, testing::ValuesIn(kFaultCases),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

// The parse stops at the first misfit and writes nothing outside the matrix;
// the cells it set before it are all inside.
TEST(ParseTransactionsTest, ReportsTheFirstMisfitWithItsLineAndValue) {
  // The expected error: lines count from 1, and digits is the number as text without leading
  // zeros, so "00021474836470" is reported as "21474836470".
  struct Case {
    std::string bytes;
    ParseError::Kind kind;
    std::int64_t line;
    std::string digits;
  };
  const Case cases[] = {
      {"1\n2 3 9\n", ParseError::Kind::kItemBeyondItems, 2, "9"},
      {"1\n2\n3\n4 99\n", ParseError::Kind::kLineBeyondTransactions, 4, "4"},
      {"0 2147483648 9\n", ParseError::Kind::kNumberTooLarge, 1, "2147483648"},
      {"1\n\n00021474836470 1", ParseError::Kind::kNumberTooLarge, 3, "21474836470"},
      {"3 2\n0 1 3 4", ParseError::Kind::kItemBeyondItems, 2, "4"},
  };
  for (const Case& c : cases) {
    // -1: the whole text in one buffer; otherwise served in small chunks.
    for (int chunk : {-1, 0, 1, 2, 5}) {
      SCOPED_TRACE(testing::Message() << c.bytes << " in chunks of " << chunk);
      const DenseMatrix matrix = DenseMatrix::zeros(3, 4);
      std::istringstream whole(c.bytes);
      // Both streams are built on each pass and only one is read. For -1 the cast gives a huge
      // size, which does not matter because that pass reads the other stream.
      test_support::ChunkedBuf chunked(c.bytes, static_cast<std::size_t>(chunk));
      std::istream small(&chunked);
      std::istream& in = chunk < 0 ? static_cast<std::istream&>(whole) : small;
      const std::optional<ParseError> error = parseTransactions(matrix.rows(), matrix.dims(), in);
      // Fatal, because the checks below dereference the optional.
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->kind, c.kind);
      EXPECT_EQ(error->line, c.line);
      EXPECT_EQ(error->digits, c.digits);
      for (const std::vector<int>& row : rowsOf(matrix.rows(), matrix.dims())) {
        for (int item : row) EXPECT_LT(item, 4);
      }
    }
  }
}

// Opening fails: false, nothing allocated or printed, the caller's variables untouched.
TEST(LoadTransactionsTest, AFileThatCannotBeOpenedFailsSilently) {
  TempDir dir;
  // The existing folder is a case of its own: on Linux, opening a folder for reading can succeed
  // and fail only at the first read, yet it has to end like a missing file.
  const std::string names[] = {(dir / "missing.txt").string(), "", dir.path().string(),
                               (dir / "no-such-folder" / "t.txt").string()};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    TransactionMatrix matrix = nullptr;
    MatrixDims dims{3, 4};
    std::ostringstream diagnostics;
    // The counts are bad too: they are never looked at.
    EXPECT_FALSE(loadTransactions(matrix, dims, name, "abc", "2000000000", diagnostics));
    EXPECT_EQ(matrix, nullptr);
    EXPECT_EQ(dims.numTransactions, 3);
    EXPECT_EQ(dims.numItems, 4);
    EXPECT_EQ(diagnostics.str(), "");
  }
}

// Two billion rows of one item fit in a small machine's memory as cells and
// row pointers, but not as two billion separate heap blocks: refused up front,
// not left to the kernel's out-of-memory killer.
TEST(LoadTransactionsTest, ManyNarrowRowsAreRefusedWhenTheirBlocksCannotFit) {
  // Installed memory in bytes, as the number of pages times the page size.
  const double physical =
      static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
  // The cells need 2 GB and the row pointers, at 8 bytes each, 16 GB; the separate blocks cost far
  // more than that. With this much memory or more the load might go through, so the refusal is
  // expected only below it.
  if (physical >= 80e9) GTEST_SKIP() << "this machine could hold the blocks";
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, "0\n");
  TransactionMatrix matrix = nullptr;
  MatrixDims dims{1, 1};
  std::ostringstream diagnostics;
  EXPECT_FALSE(loadTransactions(matrix, dims, file, "2000000000", "1", diagnostics));
  EXPECT_EQ(matrix, nullptr);
  // Only the transactions are compared: the stated number of items is 1, the same as the preset,
  // so it could not show a change.
  EXPECT_EQ(dims.numTransactions, 1);
  EXPECT_EQ(lineCount(diagnostics.str()), 1u);
  EXPECT_NE(diagnostics.str().find("2000000000 transactions by 1 items"), std::string::npos)
      << diagnostics.str();
}

TEST(LoadTransactionsTest, ReloadingAfterReleaseGivesTheSameMatrix) {
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, "1 3 5\n2 3\n");
  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  std::ostringstream diagnostics;
  ASSERT_TRUE(loadTransactions(matrix, dims, file, "3", "6", diagnostics));
  // Copied out now, because the release below frees the cells.
  const Rows first = rowsOf(matrix, dims);
  // The benchmark console reloads into the same variables after a release.
  releaseMatrix(matrix, dims);
  ASSERT_TRUE(loadTransactions(matrix, dims, file, "4", "7", diagnostics));
  // From here the DenseMatrix owns the rows and frees them, so this second matrix must not go to
  // releaseMatrix as well.
  const DenseMatrix owned = DenseMatrix::adopt(matrix, dims);
  EXPECT_EQ(dims.numTransactions, 4);
  EXPECT_EQ(dims.numItems, 7);
  Rows second = rowsOf(owned.rows(), owned.dims());
  // The second load states 4 transactions for the same two lines, so it has one more empty row
  // than the first. That row is checked and dropped, which leaves {1, 3, 5}, {2, 3} and {} to
  // compare.
  EXPECT_EQ(second.back(), std::vector<int>{});
  second.pop_back();
  EXPECT_EQ(second, first);
}

TEST(AllocateMatrixTest, AllocatesZeroFilledRowsAndSetsDims) {
  struct Case {
    int numTransactions;
    int numItems;
  };
  // The shapes run from a single cell to long rows, many rows, and rows without any cell.
  for (const Case& c : {Case{1, 1}, Case{3, 1000}, Case{257, 3}, Case{4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.numTransactions << " x " << c.numItems);
    TransactionMatrix matrix = nullptr;
    MatrixDims dims;
    allocateMatrix(matrix, dims, c.numTransactions, c.numItems);
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(dims.numTransactions, c.numTransactions);
    EXPECT_EQ(dims.numItems, c.numItems);
    const Rows rows = rowsOf(matrix, dims);
    // A vector of that many empty rows is what rowsOf gives when all cells are zero.
    EXPECT_EQ(rows, Rows(static_cast<std::size_t>(c.numTransactions)));
    // Rows are separate blocks: writing one row's last cell touches no other.
    for (int t = 0; t < c.numTransactions && c.numItems > 0; ++t) matrix[t][c.numItems - 1] = 1;
    // A separate loop, so that all rows are written before any is read: a write that strayed into
    // another row would show there as an extra or missing item. With no items the loops are
    // skipped, as the last column would be index -1.
    for (int t = 0; t < c.numTransactions && c.numItems > 0; ++t) {
      EXPECT_EQ(rowsOf(matrix, dims)[static_cast<std::size_t>(t)],
                std::vector<int>{c.numItems - 1});
    }
    releaseMatrix(matrix, dims);
  }
}

TEST(AllocateMatrixTest, ZeroTransactionsGiveAnEmptyRowTable) {
  TransactionMatrix matrix = nullptr;
  MatrixDims dims{5, 5};
  allocateMatrix(matrix, dims, 0, 10);
  // Even without rows the pointer is not null, which keeps an empty matrix distinct from no matrix
  // at all.
  EXPECT_NE(matrix, nullptr);
  EXPECT_EQ(dims.numTransactions, 0);
  EXPECT_EQ(dims.numItems, 10);
  releaseMatrix(matrix, dims);  // only the table to free; the sanitizers check it
  EXPECT_EQ(matrix, nullptr);
}

// The release resets the pointer but not the dimensions, so it is the null pointer, not dims, that
// tells a caller the matrix is gone.
TEST(ReleaseMatrixTest, NullsTheMatrixAndKeepsTheDims) {
  TransactionMatrix matrix = nullptr;
  MatrixDims dims;
  allocateMatrix(matrix, dims, 6, 9);
  releaseMatrix(matrix, dims);
  EXPECT_EQ(matrix, nullptr);
  EXPECT_EQ(dims.numTransactions, 6);
  EXPECT_EQ(dims.numItems, 9);
  releaseMatrix(matrix, dims);  // a second release of a null matrix does nothing
  EXPECT_EQ(matrix, nullptr);
}

TEST(ToInt32Test, ConvertsLikeTheStandardDecimalConversion) {
  // An empty value means that no number could be read or that it lies outside the signed 32-bit
  // range.
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  // Leading blanks are skipped and text after the digits is ignored, so "\t\n 3 4" gives 3, but a
  // sign must touch its digits: "- 5" is refused. Negative numbers do convert here; it is the
  // loader that turns down "-5" as a count.
  const Case cases[] = {
      {"12abc", 12},
      {"  7", 7},
      {"\t\n 3 4", 3},
      {"-5", -5},
      {"+8", 8},
      {"0", 0},
      {"2147483647", 2147483647},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"- 5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(toInt32(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
