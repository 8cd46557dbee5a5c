// The byte-range split of a transaction file among processes, without MPI:
// the shares tile the file, each starts at a line start (a CR LF pair never
// split, a CR alone a line end), and the shares read one by one give exactly
// the transactions of the whole file, for every process count and read size.
#include "distributed/byte_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "data/transaction_list.h"
#include "distributed/share_reader.h"
#include "tests/support/number_list.h"
#include "tests/support/test_support.h"

using namespace apriori::data;

namespace {

using apriori::distributed::ByteRange;
using apriori::distributed::lineAlignedShare;
using apriori::distributed::nominalShare;

// The definition, position by position over the whole text.
bool isLineStart(const std::string& bytes, std::size_t p) {
  if (p == 0 || p == bytes.size()) return true;
  const char before = bytes[p - 1];
  return before == '\n' || (before == '\r' && bytes[p] != '\n');
}

std::uint64_t lineStartAt(const std::string& bytes, std::uint64_t at, std::size_t chunk) {
  return lineStartAtOrAfter(at, bytes.size(), apriori::distributed::readFromMemory(bytes), chunk);
}

TEST(NominalShare, TilesTheFileInNearlyEqualParts) {
  for (const std::uint64_t size : {0ULL, 1ULL, 7ULL, 100ULL, 1ULL << 40, ~0ULL}) {
    for (int processes : {1, 2, 3, 4, 7, 64, 1000}) {
      std::uint64_t expectedBegin = 0;
      for (int r = 0; r < processes; ++r) {
        const ByteRange share = nominalShare(size, r, processes);
        ASSERT_EQ(share.begin, expectedBegin)
            << size << " bytes, share " << r << " of " << processes;
        ASSERT_LE(share.size() - size / static_cast<std::uint64_t>(processes), 1u);
        expectedBegin = share.end;
      }
      EXPECT_EQ(expectedBegin, size) << size << " bytes over " << processes;
    }
  }
}

TEST(NominalShare, IsRTimesSizeOverP) {
  // 10 bytes over 3: [0,3) [3,6) [6,10); a size near 2^64 must not overflow.
  EXPECT_EQ(nominalShare(10, 0, 3), (ByteRange{0, 3}));
  EXPECT_EQ(nominalShare(10, 1, 3), (ByteRange{3, 6}));
  EXPECT_EQ(nominalShare(10, 2, 3), (ByteRange{6, 10}));
  const std::uint64_t big = ~0ULL - 1;  // 2^64 - 2 = 3 * 6148914691236517204 + 2
  EXPECT_EQ(nominalShare(big, 1, 3).begin, 6148914691236517204ULL);
  EXPECT_EQ(nominalShare(big, 2, 3).begin, 12297829382473034409ULL);
  EXPECT_THROW(nominalShare(10, 3, 3), std::invalid_argument);
}

struct StartCase {
  const char* name;
  std::string bytes;
  std::uint64_t at;
  std::uint64_t expected;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class LineStart : public testing::TestWithParam<StartCase> {};

TEST_P(LineStart, IsTheFirstAtOrAfter) {
  const StartCase& c = GetParam();
  for (std::size_t chunk : {2, 3, 5, 65536}) {
    EXPECT_EQ(lineStartAt(c.bytes, c.at, chunk), c.expected) << "read " << chunk << " at a time";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineStart,
    testing::Values(
        StartCase{"FileStart", "1 2\n3\n", 0, 0}, StartCase{"ExactlyAfterLf", "1 2\n3\n", 4, 4},
        StartCase{"InsideLine", "1 2\n3\n", 1, 4}, StartCase{"OnTheLf", "1 2\n3\n", 3, 4},
        StartCase{"BetweenCrAndLf", "1 2\r\n3\r\n", 4, 5},
        StartCase{"OnTheCrOfCrLf", "1 2\r\n3\r\n", 3, 5},
        StartCase{"ExactlyAfterCrLf", "1 2\r\n3\r\n", 5, 5},
        StartCase{"AfterCrAlone", "1 2\r3\r", 4, 4}, StartCase{"OnCrAlone", "1 2\r3\r", 3, 4},
        StartCase{"CrAloneThenEmptyLine", "1\r\r2", 2, 2}, StartCase{"EmptyLines", "\n\n\n", 1, 1},
        StartCase{"NoLineEndToTheEnd", "12 13 14", 2, 8}, StartCase{"CrAsLastByte", "1 2\r", 3, 4},
        StartCase{"AtTheEnd", "1\n", 2, 2}, StartCase{"PastTheEnd", "1\n", 9, 2},
        StartCase{"EmptyFile", "", 0, 0},
        StartCase{"LongLineAcrossReads", "1" + std::string(40, ' ') + "2\r\n3", 3, 44}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Every line of the whole file, as the reader sees it.
std::vector<std::vector<int>> rowsOf(const std::string& bytes) {
  std::istringstream in(bytes);
  const test_support::NumberListLoad load = test_support::readNumberList(in, "whole");
  EXPECT_TRUE(load.list.has_value()) << load.error;
  std::vector<std::vector<int>> rows;
  if (!load.list) return rows;
  for (int t = 0; t < load.list->numTransactions(); ++t) {
    const auto row = load.list->transaction(t);
    rows.emplace_back(row.begin(), row.end());
  }
  return rows;
}

// Random texts dense in line ends of every kind, so that split points fall
// on every kind of byte: digits, blanks, LF, CR alone and both halves of CR LF.
std::string randomText(std::mt19937& random, std::size_t length) {
  // Digit runs stay short, so that every text is a valid file.
  static const std::vector<std::string> pieces = {"1 ", "23 ",  " ",   "4\n",   "\n",  "\r\n",
                                                  "\r", "\n\n", "7\r", "8\r\n", "\r\r"};
  std::string text;
  while (text.size() < length) text += pieces[random() % pieces.size()];
  return text;
}

TEST(LineAlignedShare, SharesTileTheFileAtLineStartsAndReadLikeTheWhole) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 300; ++trial) {
    const std::string bytes = randomText(random, random() % 60);
    const std::vector<std::vector<int>> whole = rowsOf(bytes);
    for (int processes = 1; processes <= 7; ++processes) {
      for (std::size_t chunk : {2, 3, 64}) {
        std::vector<std::vector<int>> joined;
        std::uint64_t expectedBegin = 0;
        for (int r = 0; r < processes; ++r) {
          const ByteRange share = lineAlignedShare(bytes, r, processes, chunk);
          SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(bytes) << ", share "
                                          << r << " of " << processes << ", reads of " << chunk);
          ASSERT_EQ(share.begin, expectedBegin);
          ASSERT_TRUE(isLineStart(bytes, share.begin));
          ASSERT_GE(share.begin, nominalShare(bytes.size(), r, processes).begin);
          expectedBegin = share.end;
          const std::vector<std::vector<int>> part =
              rowsOf(bytes.substr(share.begin, share.size()));
          joined.insert(joined.end(), part.begin(), part.end());
        }
        ASSERT_EQ(expectedBegin, bytes.size());
        ASSERT_EQ(joined, whole) << testing::PrintToString(bytes) << " over " << processes;
      }
    }
  }
}

TEST(LineAlignedShare, MoreProcessesThanLinesLeavesEmptySharesAndLosesNothing) {
  const std::string bytes = "1 2\n3\n";
  std::vector<ByteRange> shares;
  for (int r = 0; r < 5; ++r) shares.push_back(lineAlignedShare(bytes, r, 5));
  // Nominal begins 0, 1, 2, 3, 4: all but the first move to the start of line 2.
  EXPECT_EQ(shares[0], (ByteRange{0, 4}));
  EXPECT_EQ(shares[1], (ByteRange{4, 4}));
  EXPECT_EQ(shares[2], (ByteRange{4, 4}));
  EXPECT_EQ(shares[3], (ByteRange{4, 4}));
  EXPECT_EQ(shares[4], (ByteRange{4, 6}));
}

struct RenumberCase {
  const char* name;
  std::string error;
  std::int64_t linesBefore;
  std::string expected;
};

void PrintTo(const RenumberCase& c, std::ostream* out) { *out << c.name; }

class Renumber : public testing::TestWithParam<RenumberCase> {};

TEST_P(Renumber, CountsTheLinesOfEarlierShares) {
  const RenumberCase& c = GetParam();
  EXPECT_EQ(apriori::distributed::renumberLine(c.error, "data.txt", c.linesBefore), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Renumber,
    testing::Values(RenumberCase{"ReaderForm", "data.txt:3: item 9999999999 is too large", 1000,
                                 "data.txt:1003: item 9999999999 is too large"},
                    RenumberCase{"WithColumn", "data.txt:3:7: item 9999999999 is too large", 1000,
                                 "data.txt:1003:7: item 9999999999 is too large"},
                    RenumberCase{"FirstShare", "data.txt:1: cannot read the file: I/O error", 0,
                                 "data.txt:1: cannot read the file: I/O error"},
                    RenumberCase{"WordForm", "data.txt: line 2: bad", 5, "data.txt: line 7: bad"},
                    RenumberCase{"NoLine", "data.txt: cannot open the file", 5,
                                 "data.txt: cannot open the file"},
                    RenumberCase{"OtherFile", "other.txt:3: bad", 5, "other.txt:3: bad"}),
    [](const testing::TestParamInfo<RenumberCase>& info) { return std::string(info.param.name); });

// The real reader's message through the real share reader: the line named is
// the line of the whole file.
TEST(ReadShare, NamesTheLineOfTheWholeFile) {
  const test_support::TempDir dir;
  const std::string path = dir / "lines.txt";
  // 50 bytes: share 1 of 2 starts at byte 25 inside line 3, moved to line 4.
  test_support::writeFile(path, "10 20 30 40\n10 20 30 40\n10 20 30 40\n7 99999999999\n");
  const apriori::distributed::ShareLoad last = apriori::distributed::readShare(path, 1, 2);
  ASSERT_FALSE(last.list.has_value());
  EXPECT_EQ(last.range, (ByteRange{36, 50}));
  // Share 1 starts after the 3 lines of share 0.
  EXPECT_EQ(apriori::distributed::renumberLine(last.error, path, 3)
                .rfind(path + ":4:3: item 99999999999", 0),
            0u)
      << last.error;
  const apriori::distributed::ShareLoad first = apriori::distributed::readShare(path, 0, 2);
  ASSERT_TRUE(first.list.has_value()) << first.error;
  EXPECT_EQ(first.list->numTransactions(), 3);
  EXPECT_EQ(
      apriori::distributed::readShare(path + ".missing", 0, 2).error.rfind(path + ".missing: ", 0),
      0u);
}

// Shares of several megabytes: the share reader refills its buffer a
// megabyte at a time, and lines cut by a refill must still read whole.
TEST(ReadShare, SharesOfAFileLargerThanTheBufferReadLikeTheWhole) {
  const test_support::TempDir dir;
  const std::string path = dir / "large.txt";
  std::string text;
  for (int i = 0; text.size() < (std::size_t{5} << 20); ++i) {
    text += std::to_string(i % 997) + ' ' + std::to_string(i % 13 + 1000) + (i % 3 ? "\n" : "\r\n");
  }
  test_support::writeFile(path, text);
  const std::vector<std::vector<int>> whole = rowsOf(text);
  for (int processes : {1, 2, 3}) {
    std::vector<std::vector<int>> joined;
    for (int r = 0; r < processes; ++r) {
      const apriori::distributed::ShareLoad share =
          apriori::distributed::readShare(path, r, processes);
      ASSERT_TRUE(share.list.has_value()) << share.error;
      for (int t = 0; t < share.list->numTransactions(); ++t) {
        const auto row = share.list->transaction(t);
        joined.emplace_back(row.begin(), row.end());
      }
    }
    EXPECT_TRUE(joined == whole) << processes << " processes: " << joined.size() << " rows, "
                                 << whole.size() << " in the whole file";
  }
}

}  // namespace
