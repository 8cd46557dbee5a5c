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

#include "tests/bench/bench_e2e_support.h"

namespace {

using namespace bench_e2e;
using test_support::readFile;
using test_support::RunResult;
using test_support::writeFile;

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
  int notices = 0;  // lines on standard error: the number taken, no parallel run
};

void PrintTo(const MaxThreadsCase& c, std::ostream* os) {
  *os << "max Threads " << testing::PrintToString(c.answer);
}

class MaxThreads : public Bench, public ::testing::WithParamInterface<MaxThreadsCase> {};

// The bound is exclusive, and 2 or less gives no parallel run at all: that
// is said on standard error (it used to pass without a word).
TEST_P(MaxThreads, GivesOneRowPerCountFromTwoBelowTheBound) {
  const RunResult result = run("data.txt\n60\n20\n" + GetParam().answer + "\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(GetParam().notices)) << result.stderrText;
  EXPECT_EQ(threadCounts(rowsOf(stats())), GetParam().rows);
  if (GetParam().rows.empty()) {
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "apriori-bench: max Threads " + GetParam().answer +
                                ": the parallel runs use 2 threads up to one below this answer, "
                                "so below 3 there is none; this pass times the serial run only "
                                "and writes no row to stats.csv");
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, MaxThreads,
                         ::testing::Values(MaxThreadsCase{"4", {2, 3}}, MaxThreadsCase{"3", {2}},
                                           MaxThreadsCase{"2", {}, 1}, MaxThreadsCase{"1", {}, 1},
                                           MaxThreadsCase{"0", {}, 1}, MaxThreadsCase{"-1", {}, 1},
                                           MaxThreadsCase{"-2147483648", {}, 1},
                                           MaxThreadsCase{"4 threads", {2, 3}, 1}));

TEST_F(Bench, FileThatCannotBeOpenedAsksAgainWithoutTheContinueQuestion) {
  std::filesystem::create_directory(dir_ / "folder");
  // Missing, empty, blank-padded and a folder: none of them opens, and only
  // the folder, which exists, is worth a message.
  const RunResult result =
      run("missing.txt\n60\n20\n5\n6\n"
          "\n60\n20\n5\n6\n"
          " data.txt\n60\n20\n5\n6\n"
          "folder\n60\n20\n5\n6\n"
          "data.txt\n60\n20\n3\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, repeated(passQuestions(), 5) + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 1u) << result.stderrText;
  EXPECT_NE(lines[0].find("\"folder\" is not a regular file"), std::string::npos) << lines[0];
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2}));
}

// A pass that never mines leaves the rows of the last one in place.
TEST_F(Bench, RestartAfterAnUnopenableFileKeepsTheRowsOfTheLastPass) {
  const RunResult result = run("data.txt\n60\n20\n4\n6\ny\nmissing.txt\n60\n20\n4\n6\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue + passQuestions() + kFile);
  EXPECT_EQ(result.stderrText, "");
  EXPECT_EQ(threadCounts(rowsOf(stats())), (std::vector<int>{2, 3}));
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

// The number at the start is taken, and each answer gets one line saying so.
TEST_F(Bench, TrailingTextAfterTheCountsIsIgnored) {
  const RunResult result = run("data.txt\n60 rows\n  20 items\n4 at most\n6\nn\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions() + kContinue);
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 3u) << result.stderrText;
  EXPECT_NE(lines[0].find("took 60 from the answer \"60 rows\""), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("took 20 from"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("took 4 from"), std::string::npos) << lines[2];
  const std::vector<Row> rows = rowsOf(stats());
  ASSERT_EQ(threadCounts(rows), (std::vector<int>{2, 3}));
  for (const Row& r : rows) {
    EXPECT_EQ(r.numTransactions, 60);
    EXPECT_EQ(r.numItems, 20);
  }
}

// The percentage is taken of the stated count: %10 of 160 is 10 x 1. Every
// refusal brings the prompt back and one line on stderr saying what is expected.
TEST_F(Bench, RefusedSupportAndContinueAnswersBringThePromptBackAndSayWhatIsExpected) {
  const RunResult result =
      run("data.txt\n160\n20\n3\nabc\n%\n161\n-1\n 6\n6%\n%10\n\nyes\nx\n y\nN\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.stdoutText, passQuestions(7) + repeated(kContinue, 5));
  const std::vector<std::string> lines = linesOf(result.stderrText);
  ASSERT_EQ(lines.size(), 10u) << result.stderrText;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NE(lines[i].find("from 0 to 160"), std::string::npos) << lines[i];
  }
  for (std::size_t i = 6; i < 10; ++i) {
    EXPECT_NE(lines[i].find("answer y"), std::string::npos) << lines[i];
  }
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
  int stderrLines;  // refusals, then the line about the ended input
  bool statsRows;   // whether the pass got as far as a row (max Threads 3)
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

class EndOfInput : public Bench, public ::testing::WithParamInterface<EndCase> {};

// At the file-name and continue questions the end of input is a plain end;
// anywhere else in a pass it is reported on one line and the status is 1.
// An old stats.csv is replaced only by a pass that mines: with no input at
// all, or input that ends before a file has loaded, its rows stay.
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
    EXPECT_EQ(stats(), "old statistics\n1,2,3\n");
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
        EndCase{"AtSupportAfterARefusal", "data.txt\n60\n20\n3\n61\n", passQuestions(2), 1, 2,
                false},
        EndCase{"AtContinue", kPass, passQuestions() + kContinue, 0, 0, true},
        EndCase{"AtContinueAfterARefusal", kPass + "yes\n", passQuestions() + kContinue + kContinue,
                0, 1, true},
        // The second pass never mines, so the first pass's row stays.
        EndCase{"AtSecondFileName", kPass + "y\n", passQuestions() + kContinue + kFile, 0, 0, true},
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
  ASSERT_EQ(lines.size(), 10u) << result.stderrText;
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_NE(lines[i].find("whole number"), std::string::npos) << lines[i];
  }
  // The thread counts' range, not that of a 32-bit int.
  for (std::size_t i = 6; i < 9; ++i) {
    EXPECT_NE(lines[i].find("max Threads: please answer with a whole number of threads, at most"),
              std::string::npos)
        << lines[i];
    EXPECT_EQ(lines[i].find("-2147483648"), std::string::npos) << lines[i];
  }
  // The negative answer taken: no parallel run, said so.
  EXPECT_NE(lines[9].find("max Threads -1: "), std::string::npos) << lines[9];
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
  EXPECT_NE(lines[0].find("it is a folder, not a regular file"), std::string::npos) << lines[0];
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
