// Eclat over processes (apriori-mpi's default) under the real mpirun: the
// shared output file holds apriori-mine's bytes with the same options, for
// every input format, target, output form, size limits, counts, rules and
// checks, on 1 to 4 processes of 1 or 2 threads. The table covers every
// format, target and form and every process count with each thread count,
// not their whole product (CI has two cores).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/distributed/mpi_run.h"
#include "tools/generator/transaction_generator.h"

using namespace apriori::tools;

namespace {

using test_support::TempDir;
using test_support::writeFile;

// Generates basket text with the shared generator settings and parses it back into numbers, one
// inner vector per line. The four content builders below call it with their own sizes and seeds
// and differ only in how they write the rows out again, so each input format is tested on data of
// the same kind.
std::vector<std::vector<int>> rows(int transactions, int items, std::uint64_t seed) {
  BasketConfig config;
  config.numTransactions = transactions;
  config.numItems = items;
  config.avgTransactionSize = 7;
  config.numPatterns = 30;
  config.seed = seed;
  std::ostringstream out;
  generateBaskets(config, out);
  std::istringstream in(out.str());
  std::vector<std::vector<int>> all;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    // The row is added before its items are read, so an empty line still gives an empty row and
    // the index of a row stays its line number.
    all.emplace_back();
    for (int item; fields >> item;) all.back().push_back(item);
  }
  return all;
}

// Names that sort otherwise than their numbers, some needing csv quotes.
std::string nameOf(int item) {
  // The item number picks the word by its remainder and the suffix counts down from 97, so two
  // items never share a name: 0 is "milk 97", 5 is "milk 92", and 3 is the quoted rye with 94.
  // Items must not be negative, since the remainder is used as an array index.
  static const char* const kWords[] = {"milk", "bread", "whole milk", "rye \"dark\"", "eggs"};
  std::string name = kWords[item % 5];
  name += ' ';
  name += std::to_string(97 - item);
  return name;
}

// One transaction per line, items separated by single spaces. The StatedCounts2x1 case states 1600
// transactions and 40 items, both above the 1500 and 30 asked for here.
std::string numbersFile() {
  std::string text;
  for (const auto& row : rows(1500, 30, 7)) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) text += ' ';
      text += std::to_string(row[k]);
    }
    text += '\n';
  }
  return text;
}

// Fields are joined by commas because the names themselves contain spaces; the cases that use this
// file therefore pass --separator with a comma. The quotes inside a name are written as they are,
// without escaping.
std::string namesFile() {
  std::string text;
  for (const auto& row : rows(1200, 25, 8)) {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) text += ',';
      text += nameOf(row[k]);
    }
    text += '\n';
  }
  return text;
}

// A header line c0 to c19, then one line of 0 and 1 cells per transaction, all with CR LF ends.
std::string onehotFile() {
  const int items = 20;
  std::string text;
  for (int i = 0; i < items; ++i) {
    if (i > 0) text += ',';
    text += 'c';
    text += std::to_string(i);
  }
  text += "\r\n";
  for (const auto& row : rows(900, items, 9)) {
    // Each row starts as all zeros and only its own items are set, so items 0 and 2 give 1,0,1,0
    // and so on. The index is not checked: every item has to be below the column count, which is
    // why the same constant goes to the generator.
    std::vector<char> cells(items, '0');
    for (int item : row) cells[static_cast<std::size_t>(item)] = '1';
    for (int i = 0; i < items; ++i) {
      if (i > 0) text += ',';
      text += cells[static_cast<std::size_t>(i)];
    }
    text += "\r\n";
  }
  return text;
}

// The pairs of every transaction, in an order of their own.
std::string tidItemFile() {
  // One line per pair, such as "t0 i5" for item 5 in the first row. A row without items leaves no
  // line, so its transaction does not appear in the file at all.
  std::vector<std::string> lines;
  const auto all = rows(800, 22, 10);
  for (std::size_t t = 0; t < all.size(); ++t) {
    for (int item : all[t]) {
      std::string line = "t";
      line += std::to_string(t);
      line += " i";
      line += std::to_string(item);
      lines.push_back(std::move(line));
    }
  }
  // A fixed seed keeps the file the same from run to run. Shuffling scatters the pairs of one
  // transaction over the whole file, so a reader cannot count on finding them next to each other.
  std::mt19937 shuffle(3);
  std::shuffle(lines.begin(), lines.end(), shuffle);
  // The header goes in after the shuffle so that it stays the first line; the cases for this file
  // pass --header.
  std::string text = "basket item\n";
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// Cuts the text at the first "times: " and drops everything after it. Without that word, find
// returns npos and the whole text is kept.
std::string withoutTimes(const std::string& text) { return text.substr(0, text.find("times: ")); }

// One row of the table. The options go to both programs, while processes and threads shape only
// the run under mpirun. The content is a function, so the input is built when the test runs and
// not when the table is set up.
struct EclatCase {
  const char* name;
  std::string (*content)();
  int processes;
  int threads;
  std::vector<std::string> options;  // apriori-mine's, the same for both
  bool fromStandardInput = false;
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const EclatCase& c, std::ostream* out) { *out << c.name; }

class EclatMatchesAprioriMine : public testing::TestWithParam<EclatCase> {};

TEST_P(EclatMatchesAprioriMine, ByteForByte) {
  const EclatCase& c = GetParam();
  TempDir dir;
  const std::string content = c.content();
  writeFile(dir / "data.txt", content);
  std::vector<std::string> mine = {"data.txt"};
  mine.insert(mine.end(), c.options.begin(), c.options.end());
  // The single-process run is the reference. It must succeed and print something, otherwise two
  // empty results could pass as equal.
  const auto expected = mpi_test::runMine(mine, dir.path());
  ASSERT_EQ(expected.exitCode, 0) << expected.stderrText;
  ASSERT_FALSE(expected.stdoutText.empty());
  std::vector<std::string> args = {c.fromStandardInput ? "-" : "data.txt", "--threads",
                                   std::to_string(c.threads), "--output", "out.txt"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // The content is piped in only for a case that reads "-"; the reference run reads data.txt in
  // either case.
  const auto got =
      mpi_test::runMpi(c.processes, args, dir.path(), c.fromStandardInput ? content : "");
  ASSERT_EQ(got.signal, 0) << got.stderrText;
  ASSERT_EQ(got.exitCode, 0) << got.stderrText;
  EXPECT_EQ(got.stdoutText, "");
  // Comparing inside EXPECT_TRUE keeps a failure from printing both whole files.
  EXPECT_TRUE(test_support::readFile(dir / "out.txt") == expected.stdoutText)
      << "the file differs from apriori-mine's";
  // The same words on standard error (PASS), once; the times differ.
  EXPECT_EQ(withoutTimes(got.stderrText), withoutTimes(expected.stderrText));
}

// The digits ending a case name are processes x threads: NumbersAllCsv3x2 runs 3 processes of 2
// threads. The names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, EclatMatchesAprioriMine,
    testing::Values(
        EclatCase{"NumbersAllText1x2", numbersFile, 1, 2, {"--support", "2%"}},
        EclatCase{"NumbersAllText2x1", numbersFile, 2, 1, {"--support", "2%"}},
        EclatCase{
            "NumbersAllCsv3x2", numbersFile, 3, 2, {"--support", "2%", "--output-format", "csv"}},
        EclatCase{"NumbersAllJsonl4x1",
                  numbersFile,
                  4,
                  1,
                  {"--support", "30", "--output-format", "jsonl"}},
        EclatCase{"NumbersMaximalSizes4x2",
                  numbersFile,
                  4,
                  2,
                  {"--support", "1%", "--target", "maximal", "--min-size", "2", "--max-size", "4"}},
        EclatCase{
            "NumbersClosedText3x1", numbersFile, 3, 1, {"--support", "1%", "--target", "closed"}},
        EclatCase{"NamesAllText2x2",
                  namesFile,
                  2,
                  2,
                  {"--support", "2%", "--format", "names", "--separator", ","}},
        EclatCase{"NamesClosedCsv3x1",
                  namesFile,
                  3,
                  1,
                  {"--support", "2%", "--format", "names", "--separator", ",", "--target", "closed",
                   "--output-format", "csv"}},
        EclatCase{"OnehotMaximalJsonl2x1",
                  onehotFile,
                  2,
                  1,
                  {"--support", "3%", "--format", "onehot", "--target", "maximal",
                   "--output-format", "jsonl"}},
        EclatCase{"OnehotAllText4x2", onehotFile, 4, 2, {"--support", "3%", "--format", "onehot"}},
        EclatCase{"TidItemClosedText3x2",
                  tidItemFile,
                  3,
                  2,
                  {"--support", "3%", "--format", "tid-item", "--header", "--target", "closed"}},
        EclatCase{
            "TidItemAllJsonl2x1",
            tidItemFile,
            2,
            1,
            {"--support", "3%", "--format", "tid-item", "--header", "--output-format", "jsonl"}},
        EclatCase{"Count3x1", numbersFile, 3, 1, {"--support", "1%", "--count"}},
        EclatCase{"RulesNames2x2",
                  namesFile,
                  2,
                  2,
                  {"--support", "3%", "--format", "names", "--separator", ",", "--rules",
                   "--confidence", "0.6"}},
        EclatCase{"RulesTopCsv4x1",
                  numbersFile,
                  4,
                  1,
                  {"--support", "2%", "--rules", "--top", "20", "--by", "lift", "--output-format",
                   "csv"}},
        EclatCase{"CsvRawNames2x1",
                  namesFile,
                  2,
                  1,
                  {"--support", "2%", "--format", "names", "--separator", ",", "--output-format",
                   "csv", "--csv-raw-names"}},
        EclatCase{"RulesEveryMeasure3x2",
                  numbersFile,
                  3,
                  2,
                  {"--support", "3%", "--rules", "--measures", "all", "--min", "leverage=0.001",
                   "--confidence", "0.5"}},
        EclatCase{"Verify3x1", numbersFile, 3, 1, {"--support", "2%", "--verify"}},
        EclatCase{"StatedCounts2x1",
                  numbersFile,
                  2,
                  1,
                  {"--support", "2%", "--transactions", "1600", "--items", "40"}},
        EclatCase{"StandardInput2x2", numbersFile, 2, 2, {"--support", "2%"}, true}),
    [](const testing::TestParamInfo<EclatCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// --check over processes: every process holds every row and checks the
// file as apriori-mine does; the verdict is apriori-mine's, said once.
TEST(EclatCheck, GivesApriorMinesVerdict) {
  TempDir dir;
  writeFile(dir / "data.txt", numbersFile());
  const auto mined = mpi_test::runMine({"data.txt", "--support", "2%"}, dir.path());
  ASSERT_EQ(mined.exitCode, 0) << mined.stderrText;
  // The reference output serves unchanged as the result file that agrees with the data.
  writeFile(dir / "good.txt", mined.stdoutText);
  // The first itemset's support off by one: FAIL.
  std::istringstream lines(mined.stdoutText);
  std::ostringstream wrong;
  std::string line;
  std::getline(lines, line);
  // The last parenthesis on the line is the one that opens the support, even if an earlier one
  // should occur.
  const std::size_t open = line.rfind('(');
  ASSERT_NE(open, std::string::npos) << line;
  // With "(57)" at the end of the line, stoll reads 57 and stops at the closing parenthesis, so
  // "(58)" is written. The remaining lines are copied as they are, which leaves a single wrong
  // number for the check to find.
  wrong << line.substr(0, open) << '(' << std::stoll(line.substr(open + 1)) + 1 << ")\n";
  while (std::getline(lines, line)) wrong << line << '\n';
  writeFile(dir / "wrong.txt", wrong.str());
  for (const char* result : {"good.txt", "wrong.txt"}) {
    const std::vector<std::string> args = {"data.txt", "--support", "2%", "--check", result};
    // The expected status and message come from apriori-mine on the same arguments, so the test
    // fixes neither the exit code nor the wording of a verdict itself.
    const auto expected = mpi_test::runMine(args, dir.path());
    const auto got = mpi_test::runMpi(3, args, dir.path());
    ASSERT_EQ(got.signal, 0) << got.stderrText;
    EXPECT_EQ(got.exitCode, expected.exitCode) << result << ": " << got.stderrText;
    // mpirun adds its own lines after a non-zero status.
    EXPECT_EQ(got.stderrText.substr(0, got.stderrText.find("-----")), expected.stderrText)
        << result;
  }
}

}  // namespace
