// What the end-to-end tests of apriori-bench share: its prompts, the rows of
// "stats.csv", a working folder with a small data set, and runs of the
// program with its standard output somewhere other than a pipe.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace bench_e2e {

inline const std::string kProgram = APRIORI_BIN_DIR "/apriori-bench";

inline const std::string kFile = "Enter the name of the transaction file: ";
inline const std::string kTransactions = "number Transactions: ";
inline const std::string kItems = "number Items: ";
inline const std::string kMaxThreads = "max Threads: ";
inline const std::string kExplanation =
    "Enter the desired transactions for minimum support.\n"
    "This can either be an exact number of transactions, \n"
    "or a percentage of all transactions if you begin with\n"
    "a % sign.\n";
inline const std::string kSupport = "Enter minimum support: ";
inline const std::string kContinue = "Continue? (Y/N): ";
inline const std::string kHeader =
    "nbThreads,numTransactions,numItems,minSupport,executionTime,speedUp,efficacity,"
    "realEfficacity\n";

std::string repeated(const std::string& text, int times);

// Everything one pass prints up to the answer of its support question.
std::string passQuestions(int supportPrompts = 1);

std::vector<std::string> linesOf(const std::string& text);

struct Row {
  int nbThreads, numTransactions, numItems, minSupport;
  double executionTime, speedUp, efficacity, realEfficacity;
};

// The rows of a stats file whose first line is the header.
std::vector<Row> rowsOf(const std::string& stats);
std::vector<int> threadCounts(const std::vector<Row>& rows);

// Where the program's standard output goes in runWithStdout.
enum class StdoutTarget { kClosed, kDevFull };

// Runs apriori-bench in `workDir` with `input` on standard input, standard
// error collected and standard output closed or on /dev/full.
test_support::RunResult runWithStdout(const std::string& input,
                                      const std::filesystem::path& workDir, StdoutTarget target);

// A working folder holding "data.txt": 60 seeded market-basket transactions
// over 20 items, small enough that a whole sweep takes a fraction of a
// second, with frequent itemsets over several levels at a support of 6.
class Bench : public ::testing::Test {
 protected:
  void SetUp() override;

  test_support::RunResult run(const std::string& input) {
    return test_support::runProgram(kProgram, {}, input, dir_.path(), 60);
  }
  std::string stats() const { return test_support::readFile(dir_ / "stats.csv"); }

  test_support::TempDir dir_;
};

}  // namespace bench_e2e
