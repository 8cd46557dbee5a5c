// The built apriori-bench, run in a temporary folder with a scripted standard
// input: standard output byte for byte, the exit status, standard error line
// by line, and the "stats.csv" it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/generator/transaction_generator.h"

namespace {

using test_support::readFile;
using test_support::RunResult;
using test_support::TempDir;
using test_support::writeFile;

const std::string kProgram = APRIORI_BIN_DIR "/apriori-bench";

const std::string kFile = "Enter the name of the transaction file: ";
const std::string kTransactions = "number Transactions: ";
const std::string kItems = "number Items: ";
const std::string kMaxThreads = "max Threads: ";
const std::string kExplanation =
    "Enter the desired transactions for minimum support.\n"
    "This can either be an exact number of transactions, \n"
    "or a percentage of all transactions if you begin with\n"
    "a % sign.\n";
const std::string kSupport = "Enter minimum support: ";
const std::string kContinue = "Continue? (Y/N): ";
const std::string kHeader =
    "nbThreads,numTransactions,numItems,minSupport,executionTime,speedUp,efficacity,"
    "realEfficacity\n";

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Everything one pass prints up to the answer of its support question.
std::string passQuestions(int supportPrompts = 1) {
  return kFile + kTransactions + kItems + kMaxThreads + kExplanation +
         repeated(kSupport, supportPrompts);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Row {
  int nbThreads, numTransactions, numItems, minSupport;
  double executionTime, speedUp, efficacity, realEfficacity;
};

// The rows of a stats file whose first line is the header.
std::vector<Row> rowsOf(const std::string& stats) {
  EXPECT_EQ(stats.substr(0, kHeader.size()), kHeader);
  std::vector<Row> rows;
  const std::vector<std::string> lines = linesOf(stats);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    Row r{};
    char tail = 0;
    const int fields = std::sscanf(lines[i].c_str(), "%d,%d,%d,%d,%lf,%lf,%lf,%lf%c", &r.nbThreads,
                                   &r.numTransactions, &r.numItems, &r.minSupport, &r.executionTime,
                                   &r.speedUp, &r.efficacity, &r.realEfficacity, &tail);
    EXPECT_EQ(fields, 8) << "row \"" << lines[i] << '"';
    rows.push_back(r);
  }
  return rows;
}

std::vector<int> threadCounts(const std::vector<Row>& rows) {
  std::vector<int> counts;
  for (const Row& r : rows) counts.push_back(r.nbThreads);
  return counts;
}

// A working folder holding "data.txt": 60 seeded market-basket transactions
// over 20 items, small enough that a whole sweep takes a fraction of a
// second, with frequent itemsets over several levels at a support of 6.
class Bench : public ::testing::Test {
 protected:
  void SetUp() override {
    BasketConfig config;
    config.numTransactions = 60;
    config.numItems = 20;
    config.avgTransactionSize = 5;
    config.avgPatternSize = 3;
    config.numPatterns = 8;
    config.seed = 7;
    std::ostringstream data;
    generateBaskets(config, data);
    writeFile(dir_ / "data.txt", data.str());
  }

  RunResult run(const std::string& input) {
    return test_support::runProgram(kProgram, {}, input, dir_.path(), 60);
  }
  std::string stats() const { return readFile(dir_ / "stats.csv"); }

  TempDir dir_;
};

TEST_F(Bench, SweepUpToFiveThreadsWritesRowsForTwoThreeAndFour) {
  const RunResult result = run("data.txt\n60\n20\n5\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue);
  EXPECT_EQ(result.stderrText, "");

  const std::vector<Row> rows = rowsOf(stats());
  ASSERT_EQ(threadCounts(rows), (std::vector<int>{2, 3, 4}));
  for (const Row& r : rows) {
    SCOPED_TRACE("row for " + std::to_string(r.nbThreads) + " threads");
    EXPECT_EQ(r.numTransactions, 60);
    EXPECT_EQ(r.numItems, 20);
    EXPECT_EQ(r.minSupport, 6);
    EXPECT_GT(r.executionTime, 0.0);
    EXPECT_GT(r.speedUp, 0.0);
    // Each written figure is within half a millionth of a float; allow for both.
    EXPECT_NEAR(r.efficacity, r.speedUp / r.nbThreads, 1.2e-6 + 1e-6 * r.efficacity);
    EXPECT_NEAR(r.realEfficacity, r.speedUp / 4.0, 1.2e-6 + 1e-6 * r.realEfficacity);
  }
  EXPECT_DOUBLE_EQ(rows[2].efficacity, rows[2].realEfficacity);
  // executionTime x speedUp gives back the one serial baseline of the pass.
  const auto serial = [](const Row& r) { return r.executionTime * r.speedUp; };
  const auto slack = [](const Row& r) {
    return 5e-7 * (r.executionTime + r.speedUp) + 1e-6 * r.executionTime * r.speedUp;
  };
  for (const Row& r : rows) EXPECT_NEAR(serial(r), serial(rows[0]), slack(r) + slack(rows[0]));
}

struct MaxThreadsCase {
  std::string answer;
  std::vector<int> rows;
};

class MaxThreads : public Bench, public ::testing::WithParamInterface<MaxThreadsCase> {};

// The bound is exclusive, and 2 or less gives no parallel run at all.
TEST_P(MaxThreads, GivesOneRowPerCountFromTwoBelowTheBound) {
  const RunResult result = run("data.txt\n60\n20\n" + GetParam().answer + "\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue);
  EXPECT_EQ(result.stderrText, "");
  EXPECT_EQ(threadCounts(rowsOf(stats())), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Answers, MaxThreads,
                         ::testing::Values(MaxThreadsCase{"4", {2, 3}}, MaxThreadsCase{"3", {2}},
                                           MaxThreadsCase{"2", {}}, MaxThreadsCase{"1", {}},
                                           MaxThreadsCase{"0", {}}, MaxThreadsCase{"-1", {}},
                                           MaxThreadsCase{"-2147483648", {}},
                                           MaxThreadsCase{"4 threads", {2, 3}}));

TEST_F(Bench, FileThatCannotBeOpenedAsksAgainWithoutTheContinueQuestion) {
  std::filesystem::create_directory(dir_ / "folder");
  // Missing, empty, blank-padded and a folder: none of them opens.
  const RunResult result =
      run("missing.txt\n60\n20\n5\n6\n"
          "\n60\n20\n5\n6\n"
          " data.txt\n60\n20\n5\n6\n"
          "folder\n60\n20\n5\n6\n"
          "data.txt\n60\n20\n3\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, repeated(passQuestions(), 5) + kContinue);
  EXPECT_EQ(result.stderrText, "");
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
}

TEST_F(Bench, RestartAfterAnUnopenableFileTruncatesTheRowsOfTheLastPass) {
  const RunResult result = run("data.txt\n60\n20\n4\n6\ny\nmissing.txt\n60\n20\n4\n6\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue + passQuestions() + kFile);
  EXPECT_EQ(result.stderrText, "");
  EXPECT_EQ(stats(), kHeader);
}

TEST_F(Bench, YesStartsASecondPassThatReplacesTheRows) {
  const RunResult result = run("data.txt\n60\n20\n5\n6\ny\ndata.txt\n60\n20\n3\n7\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue + passQuestions() + kContinue);
  EXPECT_EQ(result.stderrText, "");
  const std::vector<Row> rows = rowsOf(stats());
  ASSERT_EQ(threadCounts(rows), (std::vector<int>{2}));
  EXPECT_EQ(rows[0].minSupport, 7);
}

TEST_F(Bench, TrailingTextAfterTheCountsIsIgnored) {
  const RunResult result = run("data.txt\n60 rows\n  20 items\n4 at most\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue);
  EXPECT_EQ(result.stderrText, "");
  const std::vector<Row> rows = rowsOf(stats());
  ASSERT_EQ(threadCounts(rows), (std::vector<int>{2, 3}));
  for (const Row& r : rows) {
    EXPECT_EQ(r.numTransactions, 60);
    EXPECT_EQ(r.numItems, 20);
  }
}

// The percentage is taken of the stated count: %10 of 160 is 10 x 1.
TEST_F(Bench, RefusedSupportAndContinueAnswersOnlyBringThePromptBack) {
  const RunResult result =
      run("data.txt\n160\n20\n3\nabc\n%\n161\n-1\n 6\n6%\n%10\n\nyes\nx\n y\nN\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions(7) + repeated(kContinue, 5));
  EXPECT_EQ(result.stderrText, "");
  const std::vector<Row> rows = rowsOf(stats());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].numTransactions, 160);
  EXPECT_EQ(rows[0].minSupport, 10);
}

struct EndCase {
  std::string name;
  std::string input;
  std::string output;
  int status;
  int stderrLines;  // refusals of counts, then the line about the ended input
  bool statsRows;   // whether the pass got as far as a row (max Threads 3)
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

class EndOfInput : public Bench, public ::testing::WithParamInterface<EndCase> {};

// At the file-name and continue questions the end of input is a plain end;
// anywhere else in a pass it is reported on one line and the status is 1.
// An old stats.csv is replaced in every case, even with no input at all.
TEST_P(EndOfInput, EndsTheProgram) {
  const EndCase& c = GetParam();
  writeFile(dir_ / "stats.csv", "old statistics\n1,2,3\n");
  const RunResult result = run(c.input);
  EXPECT_EQ(result.exitCode, c.status);
  EXPECT_EQ(result.stdoutText, c.output);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.stderrLines)) << result.stderrText;
  if (c.status != 0) {
    EXPECT_NE(lines.back().find("input ended"), std::string::npos) << lines.back();
  }
  if (c.statsRows) {
    EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
  } else {
    EXPECT_EQ(stats(), kHeader);
  }
}

const std::string kPass = "data.txt\n60\n20\n3\n6\n";

INSTANTIATE_TEST_SUITE_P(
    Questions, EndOfInput,
    ::testing::Values(
        EndCase{"NoInputAtAll", "", kFile, 0, 0, false},
        EndCase{"AtTransactions", "data.txt\n", kFile + kTransactions, 1, 1, false},
        EndCase{"AtTransactionsAfterARefusal", "data.txt\nabc\n",
                kFile + kTransactions + kTransactions, 1, 2, false},
        EndCase{"AtItems", "data.txt\n60\n", kFile + kTransactions + kItems, 1, 1, false},
        EndCase{"AtMaxThreads", "data.txt\n60\n20\n", kFile + kTransactions + kItems + kMaxThreads,
                1, 1, false},
        EndCase{"AtSupport", "data.txt\n60\n20\n3\n", passQuestions(), 1, 1, false},
        EndCase{"AtSupportAfterARefusal", "data.txt\n60\n20\n3\n61\n", passQuestions(2), 1, 1,
                false},
        EndCase{"AtContinue", kPass, passQuestions() + kContinue, 0, 0, true},
        EndCase{"AtContinueAfterARefusal", kPass + "yes\n", passQuestions() + kContinue + kContinue,
                0, 0, true},
        EndCase{"AtSecondFileName", kPass + "y\n", passQuestions() + kContinue + kFile, 0, 0,
                false},
        EndCase{"LastAnswerWithoutLineFeed", kPass + "n", passQuestions() + kContinue, 0, 0, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_F(Bench, BadCountAnswersAreReportedAndAskedAgain) {
  const RunResult result =
      run("data.txt\n"
          "abc\n\n-5\n99999999999\n60\n"  // transactions: four refusals
          "x\n-1\n20\n"                   // items: two
          "abc\n99999999999\n\n-1\n"      // max Threads: three; a negative is taken
          "6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, kFile + repeated(kTransactions, 5) + repeated(kItems, 3) +
                                   repeated(kMaxThreads, 4) + kExplanation + kSupport + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  EXPECT_EQ(lines.size(), 9u) << result.stderrText;
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("whole number"), std::string::npos) << line;
  }
  EXPECT_EQ(stats(), kHeader);
}

// The header is written before the first question, so a stats.csv that
// cannot be written stops the program before anything is asked or mined.
TEST_F(Bench, UnwritableStatsFileEndsTheProgramAtOnce) {
  std::filesystem::create_directory(dir_ / "stats.csv");
  const RunResult result = run("data.txt\n60\n20\n5\n6\nn\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.stdoutText, "");
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_NE(lines[0].find("\"stats.csv\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Is a directory"), std::string::npos) << lines[0];
}

// An item number beyond the stated number of items is one message; the pass
// starts again as for a file that cannot be opened.
TEST_F(Bench, FileThatDoesNotFitItsCountsIsReportedAndThePassRestarts) {
  writeFile(dir_ / "bad.txt", "1 2\n3 25\n");
  const RunResult result = run("bad.txt\n60\n20\n5\n6\ndata.txt\n60\n20\n3\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + passQuestions() + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_NE(lines[0].find("bad.txt"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("25"), std::string::npos) << lines[0];
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
}

// Every combination of items is frequent at a support of 0; the file has
// only four items, so that stays quick here.
TEST_F(Bench, SupportOfZeroIsWarnedAbout) {
  writeFile(dir_ / "small.txt", "0 1\n1 2 3\n0 3\n");
  for (const std::string answer : {"0", "%50", "%0"}) {
    SCOPED_TRACE("support answer " + std::string(answer));
    const RunResult result = run("small.txt\n10\n4\n3\n" + std::string(answer) + "\nn\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText, passQuestions() + kContinue);
    const std::vector<std::string> lines = linesOf(result.stderrText);
    ASSERT_EQ(lines.size(), 1u) << result.stderrText;
    EXPECT_NE(lines[0].find("warning"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("support of 0"), std::string::npos) << lines[0];
    const std::vector<Row> rows = rowsOf(stats());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].minSupport, 0);
  }
}

}  // namespace
