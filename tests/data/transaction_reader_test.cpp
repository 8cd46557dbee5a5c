// The one reader of the benchmark's format, walked directly and through the
// matrix loader: the rows of every file as the table says, however the
// stream serves the bytes, and the matrix holding exactly those rows.
#include "data/transaction_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/dense_matrix.h"
#include "data/transaction_matrix.h"
#include "tests/support/chunked_streambuf.h"
#include "tests/support/reader_rows.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using test_support::TempDir;
using test_support::writeFile;
using Rows = std::vector<std::vector<int>>;

Rows rowsOfMatrix(const DenseMatrix& matrix) {
  Rows rows(static_cast<std::size_t>(matrix.dims().numTransactions));
  for (int t = 0; t < matrix.dims().numTransactions; ++t) {
    for (int i = 0; i < matrix.dims().numItems; ++i) {
      if (matrix.rows()[t][i] != 0) rows[static_cast<std::size_t>(t)].push_back(i);
    }
  }
  return rows;
}

// Reads `bytes` over a stream that serves them `chunk` at a time (-1: all
// at once), walked by the reader and parsed into a matrix of the counts the
// walk found (the smallest that hold the file), and checks that both agree;
// returns the rows.
Rows readBothWays(const std::string& bytes, int chunk) {
  auto stream = [&](auto&& use) {
    if (chunk < 0) {
      std::istringstream in(bytes);
      return use(static_cast<std::istream&>(in));
    }
    test_support::ChunkedBuf buffer(bytes, static_cast<std::size_t>(chunk));
    std::istream in(&buffer);
    return use(in);
  };
  const test_support::ReaderRows read = stream(test_support::readerRows);
  EXPECT_EQ(read.stop.kind, transaction_reader::Stop::Kind::kEnd) << read.stop.text;
  DenseMatrix matrix =
      DenseMatrix::zeros(static_cast<int>(read.rows.size()), static_cast<int>(read.items()));
  const std::optional<ParseError> error =
      stream([&](std::istream& in) { return parseTransactions(matrix.rows(), matrix.dims(), in); });
  EXPECT_FALSE(error.has_value()) << describeParseError("t", *error, matrix.dims());
  EXPECT_EQ(rowsOfMatrix(matrix), read.rows);
  return read.rows;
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

// The reader and the matrix read the table's rows, however the stream serves
// the bytes.
TEST_P(LineEnds, TheReaderAndTheMatrixReadTheSameRows) {
  const LineCase& c = GetParam();
  const bool huge = c.rows.size() == 1 && !c.rows[0].empty() && c.rows[0][0] > 1000000;
  for (int chunk : {-1, 0, 1, 2, 3, 7}) {
    SCOPED_TRACE(testing::Message() << "chunk " << chunk);
    if (huge) {
      // A matrix that wide is not for a unit test: the walk alone, and a
      // narrow matrix that names the item as beyond its items, not too large.
      std::istringstream in(c.bytes);
      EXPECT_EQ(test_support::readerRows(in).rows, c.rows);
      const DenseMatrix narrow = DenseMatrix::zeros(1, 10);
      std::istringstream again(c.bytes);
      const std::optional<ParseError> error =
          parseTransactions(narrow.rows(), narrow.dims(), again);
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->kind, ParseError::Kind::kItemBeyondItems);
      EXPECT_EQ(error->value, c.rows[0][0]);
      return;
    }
    EXPECT_EQ(readBothWays(c.bytes, chunk), c.rows);
  }
}

// The same through files on disk: the loader takes exactly the counts of the
// table's rows, and not one transaction or one item fewer.
TEST_P(LineEnds, FilesOnDiskLoadWithTheirCounts) {
  const LineCase& c = GetParam();
  if (c.rows.size() == 1 && !c.rows[0].empty() && c.rows[0][0] > 1000000) GTEST_SKIP();
  TempDir dir;
  const std::string file = (dir / "t.txt").string();
  writeFile(file, c.bytes);
  int items = 0;
  for (const std::vector<int>& row : c.rows) {
    if (!row.empty()) items = std::max(items, row.back() + 1);
  }
  const auto lines = static_cast<int>(c.rows.size());
  TransactionMatrix raw = nullptr;
  MatrixDims dims;
  std::ostringstream diagnostics;
  ASSERT_TRUE(
      loadTransactions(raw, dims, file, std::to_string(lines), std::to_string(items), diagnostics))
      << diagnostics.str();
  const DenseMatrix matrix = DenseMatrix::adopt(raw, dims);
  EXPECT_EQ(rowsOfMatrix(matrix), c.rows);
  if (items > 0) {
    EXPECT_FALSE(loadTransactions(raw, dims, file, std::to_string(lines), std::to_string(items - 1),
                                  diagnostics));
  }
  if (lines > 0 && !c.rows.back().empty()) {
    EXPECT_FALSE(loadTransactions(raw, dims, file, std::to_string(lines - 1), std::to_string(items),
                                  diagnostics));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LineEnds, testing::ValuesIn(kLineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

// The rows of `bytes` by the definition, one byte at a time: digit runs are
// items, LF, CR LF and a lone CR end lines, a line end at the end starts none.
Rows definedRows(const std::string& bytes) {
  Rows rows;
  std::vector<int> row;
  long long number = -1;
  const auto endRun = [&] {
    if (number >= 0) row.push_back(static_cast<int>(number));
    number = -1;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number * 10) + (c - '0');
      continue;
    }
    endRun();
    if (c == '\r' || (c == '\n' && (i == 0 || bytes[i - 1] != '\r'))) {
      rows.push_back(row);
      row.clear();
    }
  }
  endRun();
  if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r') rows.push_back(row);
  for (std::vector<int>& r : rows) {
    std::sort(r.begin(), r.end());
    r.erase(std::unique(r.begin(), r.end()), r.end());
  }
  return rows;
}

// Random files over the bytes that matter (digits, separators, both line
// ends, a high byte): the rows of the definition, whatever the stream's
// chunks, and the matrix holds them.
TEST(ReaderAgreement, RandomFilesReadAsTheDefinitionSays) {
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
      EXPECT_EQ(readBothWays(tamed, chunk), definedRows(tamed));
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
