// The numbers format against the reader it tightens (the benchmark's), and the renumbering in
// steps that a distributed run takes: shares of one file read apart and
// renumbered by the union of their numbers must equal the whole file read at
// once.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/formats/numbers_format.h"
#include "data/formats/transaction_formats.h"
#include "tests/data/formats/formats_test_support.h"
#include "tests/support/reader_rows.h"

using namespace apriori::data;

namespace {

using formats::Format;
using formats::FormatOptions;
using formats::LoadedTransactions;

constexpr FormatOptions kNumbers{Format::numbers, 0, false};

// A file of item numbers with every kind of blank and line end, numbers
// sometimes far apart, sometimes repeated, sometimes with leading zeros.
std::string randomNumbersFile(std::mt19937& random) {
  static const char* const kBlanks[] = {" ", "\t", "  ", " \t "};
  static const char* const kEnds[] = {"\n", "\r\n", "\r", "\n\n", " \n"};
  std::string file;
  const int lines = std::uniform_int_distribution<int>(0, 40)(random);
  for (int l = 0; l < lines; ++l) {
    const int items = std::uniform_int_distribution<int>(0, 8)(random);
    for (int i = 0; i < items; ++i) {
      if (i > 0 || random() % 4 == 0) file += kBlanks[random() % 4];
      const unsigned kind = random() % 10;
      const long long number = kind == 0   ? 2147483647LL - static_cast<long long>(random() % 3)
                               : kind == 1 ? static_cast<long long>(random() % 2000000000)
                                           : static_cast<long long>(random() % 30);
      if (random() % 8 == 0) file += "00";
      file += std::to_string(number);
    }
    if (l + 1 < lines || random() % 2 == 0) file += kEnds[random() % 5];
  }
  return file;
}

// A file the benchmark's reader and the strict one both accept means the same
// rows: the benchmark reader's numbers are the strict one's labels.
TEST(NumbersAgainstTheBenchmarkReader, SameTransactionsAndItemsOnRandomFiles) {
  std::mt19937 random(15);
  for (int round = 0; round < 300; ++round) {
    const std::string file = randomNumbersFile(random);
    std::istringstream in(file);
    const test_support::ReaderRows old = test_support::readerRows(in);
    ASSERT_EQ(old.stop.kind, transaction_reader::Stop::Kind::kEnd) << old.stop.text;
    const LoadedTransactions loaded = formats::parseTransactions(file, "t.txt", kNumbers);
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    ASSERT_EQ(loaded.list.numTransactions(), static_cast<int>(old.rows.size())) << file;
    std::vector<int> distinct;
    for (const std::vector<int>& row : old.rows)
      distinct.insert(distinct.end(), row.begin(), row.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(loaded.list.numItems, static_cast<int>(distinct.size()));
    for (std::size_t t = 0; t < old.rows.size(); ++t) {
      std::vector<std::string> expected;
      for (const int item : old.rows[t]) expected.push_back(std::to_string(item));
      EXPECT_EQ(formats_test::labelledRows(loaded)[t], expected) << "transaction " << t << " of\n"
                                                                 << file;
    }
  }
}

// Cuts `file` into `parts` pieces at line starts (a CR LF pair is never cut).
std::vector<std::string_view> cutAtLines(std::string_view file, int parts) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  for (int p = 1; p <= parts; ++p) {
    std::size_t end = p == parts ? file.size() : file.size() * static_cast<std::size_t>(p) / parts;
    end = std::max(end, begin);
    while (end < file.size() && end > 0 &&
           !(file[end - 1] == '\n' || (file[end - 1] == '\r' && file[end] != '\n'))) {
      ++end;
    }
    pieces.push_back(file.substr(begin, end - begin));
    begin = end;
  }
  return pieces;
}

TEST(NumbersInShares, RenumberedByTheUnionEqualTheWholeFile) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const std::string file = "\xEF\xBB\xBF" + randomNumbersFile(random);
    const LoadedTransactions whole = formats::parseTransactions(file, "t.txt", kNumbers);
    ASSERT_TRUE(whole.ok()) << whole.error;
    const int parts = 1 + static_cast<int>(random() % 4);
    std::vector<formats::NumberRows> shares;
    std::vector<std::int64_t> all;
    for (const std::string_view piece : cutAtLines(file, parts)) {
      // Only a share from offset 0 starts the file: a mark elsewhere is data.
      formats::NumberRows rows =
          formats::parseNumberRows(piece, "t.txt", /*fileStart=*/piece.data() == file.data());
      ASSERT_TRUE(rows.error.empty()) << rows.error;
      const std::vector<std::int64_t> mine = formats::distinctNumbers(rows.list);
      ASSERT_TRUE(std::is_sorted(mine.begin(), mine.end()));
      all.insert(all.end(), mine.begin(), mine.end());
      shares.push_back(std::move(rows));
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::vector<std::vector<int>> rows;
    for (formats::NumberRows& share : shares) {
      ASSERT_TRUE(formats::renumber(share.list, all));
      EXPECT_EQ(share.list.numItems, static_cast<int>(all.size()));
      for (int t = 0; t < share.list.numTransactions(); ++t) {
        rows.emplace_back(share.list.transaction(t).begin(), share.list.transaction(t).end());
      }
    }
    ASSERT_EQ(static_cast<int>(rows.size()), whole.list.numTransactions());
    for (int t = 0; t < whole.list.numTransactions(); ++t) {
      const auto row = whole.list.transaction(t);
      EXPECT_EQ(rows[static_cast<std::size_t>(t)], std::vector<int>(row.begin(), row.end()));
    }
    EXPECT_EQ(formats_test::labelsOf(ItemLabels::numbers(all)),
              formats_test::labelsOf(whole.labels));
  }
}

TEST(NumbersInShares, AStreamReadsLikeBytesInMemory) {
  const std::string share = "7 3\r\n\n3 2000000000\n";
  std::istringstream in(share);
  const formats::NumberRows streamed = formats::readNumberRows(in, "share");
  const formats::NumberRows parsed = formats::parseNumberRows(share, "share");
  ASSERT_TRUE(streamed.error.empty()) << streamed.error;
  EXPECT_EQ(streamed.list.items, (std::vector<int>{3, 7, 3, 2000000000}));
  EXPECT_EQ(streamed.list.offsets, (std::vector<std::size_t>{0, 2, 2, 4}));
  EXPECT_EQ(parsed.list.items, streamed.list.items);
  EXPECT_EQ(parsed.list.offsets, streamed.list.offsets);
  // A byte order mark starts only the share at offset 0.
  std::istringstream first(
      "\xEF\xBB\xBF"
      "5\n");
  EXPECT_EQ(formats::readNumberRows(first, "share", /*fileStart=*/true).list.items,
            (std::vector<int>{5}));
  std::istringstream later(
      "\xEF\xBB\xBF"
      "5\n");
  EXPECT_EQ(formats::readNumberRows(later, "share", /*fileStart=*/false).error,
            "share:1:1: '\xEF\xBB\xBF"
            "5' is not an item number; for item names use --format names");
  std::istringstream bad("1\n2 x\n");
  EXPECT_EQ(formats::readNumberRows(bad, "share").error,
            "share:2:3: 'x' is not an item number; for item names use --format names");
}

// renumber by a list that lacks a number of the rows must say so, on each of
// its paths (identity, table, search), and never index outside its table.
TEST(NumbersRenumbering, RefusesANumberMissingFromTheList) {
  struct Case {
    std::vector<std::vector<int>> rows;
    std::vector<std::int64_t> numbers;
    bool fits;
  };
  const Case cases[] = {
      {{{0, 1}, {2}}, {0, 1, 2}, true},             // identity
      {{{0, 1}, {3}}, {0, 1, 2}, false},            // beyond the identity
      {{{4, 9}}, {4, 9}, true},                     // table
      {{{4, 8}}, {4, 9}, false},                    // missing inside the table
      {{{4, 10}}, {4, 9}, false},                   // beyond the table
      {{{5, 2000000000}}, {5, 2000000000}, true},   // search
      {{{5, 1999999999}}, {5, 2000000000}, false},  // missing, searched
      {{{1}}, {-1, 1}, false},                      // not a number list
      {{{1}}, {}, false},                           // nothing to map to
      {{{}}, {}, true},
  };
  for (const Case& c : cases) {
    TransactionList list = TransactionList::fromRows(c.rows);
    EXPECT_EQ(formats::renumber(list, c.numbers), c.fits) << testing::PrintToString(c.rows);
    if (c.fits) {
      EXPECT_EQ(list.numItems, static_cast<int>(c.numbers.size()));
      for (const int item : list.items) EXPECT_LT(item, list.numItems);
    }
  }
}

TEST(NumbersRenumbering, DistinctNumbersByTableAndBySort) {
  const TransactionList dense = TransactionList::fromRows({{3, 1}, {1, 7}, {}});
  EXPECT_EQ(formats::distinctNumbers(dense), (std::vector<std::int64_t>{1, 3, 7}));
  const TransactionList sparse = TransactionList::fromRows({{2147483646, 5}, {5}});
  EXPECT_EQ(formats::distinctNumbers(sparse), (std::vector<std::int64_t>{5, 2147483646}));
  EXPECT_TRUE(formats::distinctNumbers(TransactionList{}).empty());
}

// Far-apart numbers cost an id each: two items, however large their numbers.
TEST(NumbersRenumbering, FarApartNumbersGetDenseIds) {
  const LoadedTransactions loaded =
      formats::parseTransactions("5 2147483647\n2147483647\n", "t.txt", kNumbers);
  ASSERT_TRUE(loaded.ok()) << loaded.error;
  EXPECT_EQ(loaded.list.numItems, 2);
  EXPECT_EQ(loaded.list.items, (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(loaded.labels.label(1), "2147483647");
  EXPECT_EQ(loaded.labels.find("2147483647"), 1);
  EXPECT_TRUE(loaded.labels.numeric());
}

}  // namespace
