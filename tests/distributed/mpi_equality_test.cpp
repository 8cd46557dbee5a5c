// apriori-mpi under the real mpirun with 1 to 4 processes gives apriori-mine's
// output byte for byte (and its exit status) on files whose shares are
// awkward: line ends exactly on the split points, CR LF and CR-alone files,
// empty lines, no final line end, fewer lines than processes, an empty file,
// and item numbers far apart (up to 2147483646), which the processes
// renumber together and write back with the file's own numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "distributed/byte_range.h"
#include "tests/distributed/mpi_run.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::tools;

namespace {

using test_support::TempDir;
using test_support::writeFile;

std::string baskets(int transactions, int items, std::uint64_t seed) {
  BasketConfig config;
  config.numTransactions = transactions;
  config.numItems = items;
  config.avgTransactionSize = 6;
  config.numPatterns = 40;
  config.seed = seed;
  std::ostringstream out;
  generateBaskets(config, out);
  return out.str();
}

std::string dense(int transactions, int items) {
  std::ostringstream out;
  generateDenseSpread(transactions, items, 0.9, 0.3, 5, out);
  return out.str();
}

std::string withLineEnd(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += end;
    } else {
      out += c;
    }
  }
  return out;
}

// 12 x 20 bytes in which the nominal split points of 2, 3 and 4 processes
// (multiples of 60 and 80 bytes) fall on every kind of line end:
//   60: between the CR and the LF of a CR LF   80: right after a LF
//  120: right after a CR alone                 160: on a CR alone
//  180: right after a CR LF
// with an empty line inside and no line end at the very end.
std::string splitPoints() {
  std::string bytes;
  const char* pattern = "1 3 5 7 2 4 6 8 9 ";
  while (bytes.size() < 240) bytes += pattern;
  bytes.resize(240);
  // Short lines between the designed ends, so that there are many transactions.
  for (std::size_t at = 9; at < 240; at += 13) bytes[at] = '\n';
  const auto put = [&](std::size_t at, const std::string& text) {
    bytes.replace(at, text.size(), text);
  };
  put(59, "\r\n");   // 60 is between CR and LF
  put(79, "\n");     // 80 starts a line
  put(119, "\r");    // 120 starts a line after a CR alone
  put(160, "\r");    // 160 is a CR alone
  put(178, "\r\n");  // 180 starts a line after CR LF
  put(100, "\n\n");  // an empty line
  put(57, "5 ");
  put(117, "3 ");
  put(159, "2");
  put(161, "4");
  put(120, "6");
  put(176, "8 ");
  bytes[239] = '7';
  return bytes;
}

TEST(SplitPointsFile, HasItsLineEndsWhereTheSharesSplit) {
  const std::string bytes = splitPoints();
  ASSERT_EQ(bytes.size(), 240u);
  EXPECT_EQ(bytes.substr(59, 2), "\r\n");
  EXPECT_EQ(bytes[79], '\n');
  EXPECT_EQ(bytes.substr(119, 2), "\r6");
  EXPECT_EQ(bytes.substr(159, 3), "2\r4");
  EXPECT_EQ(bytes.substr(178, 2), "\r\n");
  for (int processes : {2, 3, 4}) {
    for (int r = 1; r < processes; ++r) {
      const std::uint64_t at = apriori::distributed::nominalShare(240, r, processes).begin;
      EXPECT_TRUE(at == 60 || at == 80 || at == 120 || at == 160 || at == 180) << at;
    }
  }
}

// "line N: got ... expected ...", short enough to read in a failure.
std::string firstDifference(const std::string& got, const std::string& expected) {
  std::istringstream a(got), b(expected);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) return "same lines; the line ends differ";
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(line) + ": apriori-mpi " +
             (moreA ? "\"" + lineA + "\"" : std::string("ended")) + ", apriori-mine " +
             (moreB ? "\"" + lineB + "\"" : std::string("ended"));
    }
  }
}

struct EqualityCase {
  const char* name;
  std::string (*content)();
  int processes;
  const char* design;
  int threads;
  const char* support;
};

void PrintTo(const EqualityCase& c, std::ostream* out) { *out << c.name; }

class MatchesAprioriMine : public testing::TestWithParam<EqualityCase> {};

TEST_P(MatchesAprioriMine, ItemsetForItemsetAndSupportForSupport) {
  const EqualityCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "data.txt", c.content());
  const auto expected =
      mpi_test::runMine({"data.txt", "--support", c.support, "--design", "serial"}, dir.path());
  const auto got = mpi_test::runMpi(c.processes,
                                    {"data.txt", "--support", c.support, "--design", c.design,
                                     "--threads", std::to_string(c.threads), "--output", "out.txt"},
                                    dir.path());
  ASSERT_EQ(got.signal, 0) << "killed after " << mpi_test::kTimeoutSeconds << " s:\n"
                           << got.stderrText;
  EXPECT_EQ(got.exitCode, expected.exitCode) << got.stderrText;
  EXPECT_EQ(got.stdoutText, "");
  if (expected.exitCode == 0) {
    const std::string written = test_support::readFile(dir / "out.txt");
    EXPECT_TRUE(written == expected.stdoutText) << firstDifference(written, expected.stdoutText);
    EXPECT_EQ(got.stderrText, "");
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    // One message, from rank 0, however many processes refused.
    EXPECT_EQ(mpi_test::occurrences(got.stderrText, "apriori-mpi: "), 1) << got.stderrText;
  }
}

std::string generated() { return baskets(3000, 60, 11); }
std::string denseFile() { return dense(400, 24); }
std::string crlf() { return withLineEnd(baskets(900, 40, 3), "\r\n"); }
std::string crAlone() { return withLineEnd(baskets(900, 40, 4), "\r"); }
std::string emptyLinesNoFinalEnd() {
  std::string text = "\n\n" + withLineEnd(baskets(300, 20, 5), "\n\n");
  text += "\r\n\r\n3 4 5 6";  // an empty CR LF line, then a last line without an end
  return text;
}
std::string twoLines() { return "1 2 3\n2 3 4\n"; }

// Generated baskets with every item number spread over the whole range up
// to 2147483646, the largest the reader takes: per-item arrays sized by the
// largest number would need gigabytes per process.
std::string farApart() {
  std::istringstream in(baskets(2000, 40, 9));
  std::string text;
  for (std::string line; std::getline(in, line);) {
    std::istringstream items(line);
    std::string row;
    for (long long item; items >> item;) {
      if (!row.empty()) row += ' ';
      row += std::to_string(2147483646 - item * 53687090);
    }
    text += row + '\n';
  }
  return text;
}

// A few items only, the numbers far apart, a different set in each part of
// the file: the union of the shares' items is more than any share holds.
std::string farApartByShare() {
  std::string text;
  for (int i = 0; i < 60; ++i) text += "5 2000000000\n";
  for (int i = 0; i < 60; ++i) text += "7 2000000000 2147483646\n";
  for (int i = 0; i < 60; ++i) text += "0 5 1234567890\n";
  return text;
}
std::string emptyFile() { return ""; }

// Designs and thread counts vary across the process counts, so that every
// pair of process count and design is covered without running every combination.
INSTANTIATE_TEST_SUITE_P(
    Files, MatchesAprioriMine,
    testing::Values(
        EqualityCase{"Generated1Vertical2", generated, 1, "vertical", 2, "1%"},
        EqualityCase{"Generated2CountDistribution1", generated, 2, "count-distribution", 1, "1%"},
        EqualityCase{"Generated3Vertical1", generated, 3, "vertical", 1, "1%"},
        EqualityCase{"Generated4CountDistribution2", generated, 4, "count-distribution", 2, "1%"},
        EqualityCase{"Generated2Vertical2", generated, 2, "vertical", 2, "30"},
        EqualityCase{"Generated3CountDistribution2", generated, 3, "count-distribution", 2, "30"},
        EqualityCase{"Dense3Vertical", denseFile, 3, "vertical", 2, "60%"},
        EqualityCase{"Dense4CountDistribution", denseFile, 4, "count-distribution", 1, "60%"},
        EqualityCase{"SplitPoints1", splitPoints, 1, "vertical", 1, "2"},
        EqualityCase{"SplitPoints2", splitPoints, 2, "count-distribution", 1, "2"},
        EqualityCase{"SplitPoints3", splitPoints, 3, "vertical", 2, "2"},
        EqualityCase{"SplitPoints4", splitPoints, 4, "count-distribution", 2, "2"},
        EqualityCase{"CrLf2", crlf, 2, "vertical", 1, "2%"},
        EqualityCase{"CrLf3", crlf, 3, "count-distribution", 1, "2%"},
        EqualityCase{"CrAlone2", crAlone, 2, "count-distribution", 1, "2%"},
        EqualityCase{"CrAlone4", crAlone, 4, "vertical", 1, "2%"},
        EqualityCase{"EmptyLinesNoFinalEnd3", emptyLinesNoFinalEnd, 3, "vertical", 1, "3%"},
        EqualityCase{"EmptyLinesNoFinalEnd4", emptyLinesNoFinalEnd, 4, "count-distribution", 2,
                     "3%"},
        EqualityCase{"FewerLinesThanProcesses3", twoLines, 3, "vertical", 1, "1"},
        EqualityCase{"FewerLinesThanProcesses4", twoLines, 4, "count-distribution", 1, "2"},
        EqualityCase{"EmptyFile2", emptyFile, 2, "vertical", 1, "1"},
        EqualityCase{"FarApart1", farApart, 1, "vertical", 1, "2%"},
        EqualityCase{"FarApart3CountDistribution", farApart, 3, "count-distribution", 2, "2%"},
        EqualityCase{"FarApartByShare2", farApartByShare, 2, "vertical", 1, "10"},
        EqualityCase{"FarApartByShare3CountDistribution", farApartByShare, 3, "count-distribution",
                     1, "10"},
        EqualityCase{"EmptyFile4Percent", emptyFile, 4, "count-distribution", 1, "50%"}),
    [](const testing::TestParamInfo<EqualityCase>& info) { return std::string(info.param.name); });

// How many different item numbers `text` holds.
std::size_t distinctItems(const std::string& text) {
  std::istringstream in(text);
  std::set<long long> items;
  for (long long item; in >> item;) items.insert(item);
  return items.size();
}

// Count distribution: --output from rank 0, --verify on every process's share, and --timings.
TEST(AprioriMpiRun, WritesTheFileVerifiesAndReportsTimings) {
  TempDir dir;
  writeFile(dir / "data.txt", generated());
  const auto expected =
      mpi_test::runMine({"data.txt", "--support", "1%", "--design", "vertical"}, dir.path());
  ASSERT_EQ(expected.exitCode, 0) << expected.stderrText;
  const auto got = mpi_test::runMpi(3,
                                    {"data.txt", "--support", "1%", "--design", "vertical",
                                     "--output", "out.txt", "--verify", "--timings"},
                                    dir.path());
  ASSERT_EQ(got.exitCode, 0) << got.stderrText;
  EXPECT_EQ(got.stdoutText, "");
  EXPECT_EQ(test_support::readFile(dir / "out.txt"), expected.stdoutText);
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, "PASS: "), 1) << got.stderrText;
  EXPECT_EQ(
      mpi_test::occurrences(got.stderrText, "timings: processes=3 threads=1 transactions=3000 "), 1)
      << got.stderrText;
  // The first count sum is the item counts: one per item the file holds
  // (the processes number the items of the whole file from 0).
  const std::string level1 =
      "level=1 candidates=" + std::to_string(distinctItems(generated())) + " ";
  EXPECT_NE(got.stderrText.find(level1), std::string::npos) << got.stderrText;
  EXPECT_NE(got.stderrText.find("level=2 candidates="), std::string::npos) << got.stderrText;
}

// Items up to 2147483646: the processes count only the items the file holds
// (the first count sum has one entry per item, not one per number up to the
// largest), and the output is apriori-mine's, byte for byte.
TEST(AprioriMpiRun, FarApartItemsAreCountedAsTheFileHoldsThem) {
  TempDir dir;
  writeFile(dir / "data.txt", farApart());
  const auto expected =
      mpi_test::runMine({"data.txt", "--support", "1%", "--design", "vertical"}, dir.path());
  ASSERT_EQ(expected.exitCode, 0) << expected.stderrText;
  ASSERT_NE(expected.stdoutText.find("2147483646"), std::string::npos);
  const auto got = mpi_test::runMpi(2,
                                    {"data.txt", "--support", "1%", "--design", "vertical",
                                     "--output", "out.txt", "--verify", "--timings"},
                                    dir.path());
  ASSERT_EQ(got.exitCode, 0) << got.stderrText;
  EXPECT_EQ(test_support::readFile(dir / "out.txt"), expected.stdoutText);
  EXPECT_EQ(mpi_test::occurrences(got.stderrText, "PASS: "), 1) << got.stderrText;
  const std::string level1 =
      "level=1 candidates=" + std::to_string(distinctItems(farApart())) + " ";
  EXPECT_NE(got.stderrText.find(level1), std::string::npos) << got.stderrText;
}

}  // namespace
